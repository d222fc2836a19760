// The x11 driver's start, task queue and poll loop, and the Driver methods
// that the core calls (each queues its work for the display thread).
#include "server/x11/X11Driver.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>

#include "server/x11/X11Errors.h"

namespace server::x11 {

namespace {

// Our pixels are B, G, R, A in memory: a 32-bit ZPixmap of a TrueColor
// visual with these masks on a little-endian machine.
Visual* find_visual(Display* display) {
    XVisualInfo wanted = {};
    wanted.screen = DefaultScreen(display);
    wanted.depth = 24;
    wanted.c_class = TrueColor;
    int count = 0;
    XVisualInfo* found = XGetVisualInfo(
        display, VisualScreenMask | VisualDepthMask | VisualClassMask, &wanted, &count);
    Visual* visual = nullptr;
    Visual* preferred = DefaultVisual(display, DefaultScreen(display));
    for (int i = 0; i < count; ++i) {
        if (found[i].red_mask == 0xff0000 && found[i].green_mask == 0xff00 &&
            found[i].blue_mask == 0xff) {
            if (!visual || found[i].visual == preferred) {
                visual = found[i].visual;
            }
        }
    }
    if (found) {
        XFree(found);
    }
    if (ImageByteOrder(display) != LSBFirst) {
        return nullptr;
    }
    return visual;
}

// Xlib's own handler prints a line of its own: the driver says it instead.
int quiet_io_error(Display*) {
    return 0;
}

}  // namespace

X11Driver* X11Driver::Open(DisplayEvents* events) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return nullptr;
    }
    Visual* visual = find_visual(display);
    if (!visual) {
        fprintf(stderr, "platform: the X screen has no 24-bit TrueColor visual\n");
        XCloseDisplay(display);
        return nullptr;
    }
    return new X11Driver(display, visual, events);
}

X11Driver::X11Driver(Display* display, Visual* visual, DisplayEvents* events)
    : fDisplay(display),
      fVisual(visual),
      fEvents(events),
      fResources(XResourceManagerString(display) ? XResourceManagerString(display) : "") {
    fScreen = BRect(0, 0, float(DisplayWidth(display, DefaultScreen(display)) - 1),
                    float(DisplayHeight(display, DefaultScreen(display)) - 1));
    install_error_handler();
    // A broken connection must not end the process from inside Xlib (its
    // default): the exit handler returns, Xlib leaves the connection inert,
    // and the display thread reports the loss.
    XSetIOErrorHandler(quiet_io_error);
    XSetIOErrorExitHandler(fDisplay, OnIOErrorExit, this);
    fAtoms.Intern(fDisplay);
    fRoot = DefaultRootWindow(fDisplay);
    // The screen's own colormap when our visual is the default one: windows
    // with a private colormap show black in screenshots of the root (xwd
    // takes such a window's pixels through its colormap and gets a pop-up
    // menu over another window wrong) and make the window manager install
    // colormaps for nothing.
    fOwnColormap = fVisual != DefaultVisual(fDisplay, DefaultScreen(fDisplay));
    fColormap = fOwnColormap ? XCreateColormap(fDisplay, fRoot, fVisual, AllocNone)
                             : DefaultColormap(fDisplay, DefaultScreen(fDisplay));
    const char* noShm = getenv("VU_X11_NO_SHM");
    fShm = !(noShm && *noShm && strcmp(noShm, "0") != 0) && shm_usable(fDisplay);
    if (fShm) {
        fShmCompletion = XShmGetEventBase(fDisplay) + ShmCompletion;
    }

    XSetWindowAttributes attributes = {};
    attributes.event_mask = PropertyChangeMask;
    attributes.colormap = fColormap;
    attributes.border_pixel = 0;
    fHelper = XCreateWindow(fDisplay, fRoot, -10, -10, 1, 1, 0, 24, InputOutput, fVisual,
                            CWEventMask | CWColormap | CWBorderPixel, &attributes);
    fGC = XCreateGC(fDisplay, fHelper, 0, nullptr);
    // The root's focus events tell the focus went to nobody (see OnFocusOut).
    XSelectInput(fDisplay, fRoot, PropertyChangeMask | FocusChangeMask);

    // Text input through the input method where one opens (the locale's
    // own, else Xlib's built-in one); XLookupString otherwise.
    if (XSupportsLocale()) {
        XSetLocaleModifiers("");
        fInputMethod = XOpenIM(fDisplay, nullptr, nullptr, nullptr);
        if (!fInputMethod) {
            XSetLocaleModifiers("@im=none");
            fInputMethod = XOpenIM(fDisplay, nullptr, nullptr, nullptr);
        }
    }
    ReadDesktops();
    ReadManagerFeatures();
    WatchMonitors();
    XFlush(fDisplay);
    fThread = std::thread([this] { Run(); });
}

X11Driver::~X11Driver() {
    fTasks.Quit();
    fThread.join();
    // The display thread has ended: this thread owns the connection now. No
    // Present runs any more either (the core destroys a driver last).
    delete fTable.exchange(nullptr);
    fRetired.clear();
    for (auto& [id, window] : fWindows) {
        window.surface->Close();
        window.surface->Release(fDisplay);
        if (window.inputContext) {
            XDestroyIC(window.inputContext);
        }
        XDestroyWindow(fDisplay, window.xid);
    }
    if (fInputMethod) {
        XCloseIM(fInputMethod);
    }
    XFreeGC(fDisplay, fGC);
    XDestroyWindow(fDisplay, fHelper);
    if (fOwnColormap) {
        XFreeColormap(fDisplay, fColormap);
    }
    XCloseDisplay(fDisplay);
}

// ---- the task queue and the poll loop ------------------------------------

void X11Driver::Post(std::function<void()> task) {
    fTasks.Post(std::move(task));
}

void X11Driver::Wake() {
    fTasks.Wake();
}

void X11Driver::OnIOErrorExit(Display*, void* driver) {
    static_cast<X11Driver*>(driver)->fLost.store(true);
}

void X11Driver::ConnectionLost() {
    fLost.store(true);
    fprintf(stderr, "platform: the X server went away\n");
    {
        std::lock_guard lock(fSurfacesLock);
        for (auto& [id, surface] : fSurfaces) {
            surface->Close();
        }
    }
    fEvents->DisplayLost();
    // The thread stays until the driver goes, as it would have, throwing
    // away what the core's threads still ask of the display.
    fTasks.DropUntilQuit();
}

// Sleeps in poll until a task or a frame is handed over (the eventfd) or the
// X server sends something; a timer wakes it only while something is awaited
// (a drag the window manager carries, moves not echoed yet: X11Frames.cpp).
void X11Driver::Run() {
    for (;;) {
        if (!fTasks.RunQueued()) {
            return;
        }
        PutFrames();
        RunTimers();
        // XPending flushes the output buffer and reads what has arrived;
        // events that a task's (or a timer's) round trip read in are counted
        // too.
        DrainEvents();
        if (fLost.load()) {
            ConnectionLost();
            return;
        }
        pollfd fds[2] = {{ConnectionNumber(fDisplay), POLLIN, 0}, {fTasks.Fd(), POLLIN, 0}};
        if (fTasks.Busy()) {
            continue;
        }
        if (poll(fds, 2, TimerTimeout()) < 0) {
            continue;
        }
        if (fds[1].revents & POLLIN) {
            fTasks.ClearWake();
        }
        if (fds[0].revents & (POLLHUP | POLLERR)) {
            ConnectionLost();
            return;
        }
    }
}

void X11Driver::DrainEvents() {
    while (!fLost.load() && XPending(fDisplay) > 0) {
        XEvent event;
        XNextEvent(fDisplay, &event);
        HandleEvent(event);
    }
}

void X11Driver::PutFrames() {
    if (fLost.load()) {
        return;
    }
    for (auto& [id, window] : fWindows) {
        window.surface->Put(fDisplay, window.xid, fGC, fVisual);
    }
}

// Puts every frame handed over so far, waiting for the server to finish
// reading earlier ones where it must, so that what follows (a read-back)
// sees them. Bounded: a server that never answers cannot hold it.
void X11Driver::Settle() {
    for (int round = 0; round < 100 && !fLost.load(); ++round) {
        PutFrames();
        bool waiting = false;
        for (auto& [id, window] : fWindows) {
            waiting = waiting || window.surface->Waiting();
        }
        XSync(fDisplay, False);  // the completion events are in once it returns
        DrainEvents();
        if (!waiting) {
            return;
        }
    }
}

Surface* X11Driver::SurfaceTable::Find(int32 id) const {
    auto it =
        std::lower_bound(entries.begin(), entries.end(), id,
                         [](const auto& entry, int32 wanted) { return entry.first < wanted; });
    return it != entries.end() && it->first == id ? it->second.get() : nullptr;
}

// Present counts itself in fPresenting before it loads fTable; this thread
// swaps fTable before it reads fPresenting. All four are seq_cst, so they
// fall in one order: if the read here sees no Present counted, every Present
// not yet counted comes after the swap in that order and loads the new table
// (or a later one: writers take turns under fSurfacesLock). Were the count
// taken after the load, a Present could load the old pointer just before the
// swap, be counted only after the zero was read, and read a freed table.
// Present's release decrement, read here, orders its reads of the tables it
// had before the frees. The count is not per table, so under a steady stream
// of frames the retired tables may wait for a later change (or the driver's
// end); a frame takes microseconds, so that is rare and the tables are small.
void X11Driver::PublishSurfaces() {
    auto table = std::make_unique<SurfaceTable>();
    table->entries.assign(fSurfaces.begin(), fSurfaces.end());
    if (SurfaceTable* old = fTable.exchange(table.release(), std::memory_order_seq_cst)) {
        fRetired.emplace_back(old);
    }
    if (fPresenting.load(std::memory_order_seq_cst) == 0) {
        fRetired.clear();
    }
}

// ---- the Driver methods (the core's threads) -----------------------------

int32 X11Driver::CountWorkspaces() const {
    return fWorkspaceCount.load(std::memory_order_relaxed);
}

int32 X11Driver::CurrentWorkspace() const {
    return fCurrentWorkspace.load(std::memory_order_relaxed);
}

void X11Driver::SetCurrentWorkspace(int32 workspace) {
    if (workspace < 0 || workspace >= CountWorkspaces()) {
        return;
    }
    fCurrentWorkspace.store(workspace, std::memory_order_relaxed);
    Post([this, workspace] {
        if (fDesktops) {
            send_root_message(fDisplay, None, fAtoms.netCurrentDesktop, workspace, long(fLastTime));
        }
    });
}

void X11Driver::CreateWindow(int32 id, const WindowDescription& description) {
    // The window presents its pixels at its own scale: shown as they are.
    auto surface = std::make_shared<Surface>(fShm);
    {
        std::lock_guard lock(fSurfacesLock);
        fSurfaces[id] = surface;
        PublishSurfaces();
    }
    if (fLost.load()) {
        surface->Close();  // nothing will show it: Present must not wait
    }
    Post([this, id, description, surface] { DoCreate(id, description, surface); });
}

void X11Driver::DestroyWindow(int32 id) {
    std::shared_ptr<Surface> surface;
    {
        std::lock_guard lock(fSurfacesLock);
        auto it = fSurfaces.find(id);
        if (it != fSurfaces.end()) {
            surface = it->second;
            fSurfaces.erase(it);
            PublishSurfaces();
        }
    }
    if (surface) {
        surface->Close();
    }
    Post([this, id] { DoDestroy(id); });
}

void X11Driver::ShowWindow(int32 id, bool shown) {
    Post([this, id, shown] { DoShow(id, shown); });
}

void X11Driver::SetFrame(int32 id, BRect frame) {
    Post([this, id, frame] { DoSetFrame(id, frame); });
}

void X11Driver::SetTitle(int32 id, const char* title) {
    std::string text = title ? title : "";
    Post([this, id, text] {
        if (XWindow* window = Find(id)) {
            window->description.title = text;
            XStoreName(fDisplay, window->xid, text.c_str());
            write_utf8(fDisplay, window->xid, fAtoms, fAtoms.netWmName, text);
        }
    });
}

void X11Driver::SetWorkspaces(int32 id, uint32 workspaces) {
    Post([this, id, workspaces] { DoSetWorkspaces(id, workspaces); });
}

void X11Driver::Activate(int32 id) {
    Post([this, id] { DoActivate(id); });
}

void X11Driver::SetPointerCapture(int32 id, bool captured) {
    Post([this, id, captured] { DoCapture(id, captured); });
}

// The drawing thread (maybe a player's audio thread): copies what changed
// into a buffer of the window's surface and wakes the display thread to put
// it. No task is queued (nothing is allocated), no lock is waited for and
// nothing waits for X. The table loaded stays alive (with the surfaces it
// holds) until this Present counts itself out: see PublishSurfaces.
void X11Driver::Present(int32 id, const PixelSpan& pixels, const BRegion& dirty) {
    fPresenting.fetch_add(1, std::memory_order_seq_cst);
    const SurfaceTable* table = fTable.load(std::memory_order_seq_cst);
    Surface* surface = table ? table->Find(id) : nullptr;
    if (surface && surface->Submit(pixels, dirty)) {
        Wake();
    }
    fPresenting.fetch_sub(1, std::memory_order_release);
}

bool X11Driver::ReadWindow(int32 id, Image* out) {
    if (fLost.load()) {
        return false;
    }
    auto result = std::make_shared<std::promise<std::optional<Image>>>();
    std::future<std::optional<Image>> future = result->get_future();
    Post([this, id, result] {
        Settle();
        std::optional<Image> image;
        XWindow* window = Find(id);
        Image read;
        if (window && window->surface->Read(&read)) {
            image = std::move(read);
        }
        result->set_value(std::move(image));
    });
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        return false;
    }
    std::optional<Image> image = future.get();
    if (!image) {
        return false;
    }
    *out = std::move(*image);
    return true;
}

bool X11Driver::ReadScreen(Image* out) {
    if (fLost.load()) {
        return false;
    }
    auto result = std::make_shared<std::promise<Image>>();
    std::future<Image> future = result->get_future();
    Post([this, result] {
        Settle();
        Image image;
        const BRect screen = ScreenFrame();
        XImage* shot = XGetImage(fDisplay, fRoot, 0, 0, unsigned(screen.IntegerWidth() + 1),
                                 unsigned(screen.IntegerHeight() + 1), AllPlanes, ZPixmap);
        if (shot) {
            image.width = shot->width;
            image.height = shot->height;
            image.pixels.resize(size_t(image.width) * size_t(image.height));
            // Our own visual's layout row by row; any other pixel by pixel.
            const bool ours = shot->bits_per_pixel == 32 && shot->byte_order == LSBFirst &&
                              shot->red_mask == 0xff0000 && shot->green_mask == 0xff00 &&
                              shot->blue_mask == 0xff;
            for (int32 y = 0; y < image.height; ++y) {
                uint32* row = image.pixels.data() + size_t(y) * size_t(image.width);
                if (ours) {
                    std::memcpy(row, shot->data + size_t(y) * size_t(shot->bytes_per_line),
                                size_t(image.width) * 4);
                    for (int32 x = 0; x < image.width; ++x) {
                        row[x] |= 0xff000000u;
                    }
                    continue;
                }
                for (int32 x = 0; x < image.width; ++x) {
                    row[x] = uint32(XGetPixel(shot, x, y)) | 0xff000000u;
                }
            }
            XDestroyImage(shot);
        }
        result->set_value(std::move(image));
    });
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        return false;
    }
    *out = future.get();
    return out->width > 0;
}

}  // namespace server::x11

namespace server {

Driver* create_x11_driver(DisplayEvents* events) {
    return x11::X11Driver::Open(events);
}

}  // namespace server
