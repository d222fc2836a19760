// The wayland driver's connection, globals and outputs, the display thread's
// loop, and the Driver methods that the core calls (each queues its work).
#include "server/wayland/WaylandDriver.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <wayland-client.h>
#include <wayland-cursor.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <optional>

#include "fractional-scale-v1-client.h"
#include "relative-pointer-unstable-v1-client.h"
#include "server/wayland/WaylandWindow.h"
#include "viewporter-client.h"
#include "wlr-layer-shell-unstable-v1-client.h"
#include "xdg-decoration-unstable-v1-client.h"
#include "xdg-output-unstable-v1-client.h"
#include "xdg-shell-client.h"

namespace server::wayland {

namespace {

WaylandDriver* driver_of(void* data) {
    return static_cast<WaylandDriver*>(data);
}

// ---- listeners -------------------------------------------------------------

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface,
               uint32_t version) {
    driver_of(data)->OnGlobal(registry, name, interface, version);
}
void on_global_remove(void* data, wl_registry*, uint32_t name) {
    driver_of(data)->OnGlobalRemoved(name);
}
const wl_registry_listener kRegistryListener = {on_global, on_global_remove};

void on_ping(void*, xdg_wm_base* base, uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener kWmBaseListener = {on_ping};

// An output's listeners find it by its wl_output.
WaylandDriver::Output* output_of(void* data, wl_output* output) {
    return driver_of(data)->FindOutput(output);
}
void on_output_geometry(void* data, wl_output* output, int32_t x, int32_t y, int32_t, int32_t,
                        int32_t, const char*, const char*, int32_t) {
    if (auto* found = output_of(data, output)) {
        found->pixels.OffsetTo(float(x), float(y));
    }
}
void on_output_mode(void* data, wl_output* output, uint32_t flags, int32_t width, int32_t height,
                    int32_t) {
    auto* found = output_of(data, output);
    if (found && (flags & WL_OUTPUT_MODE_CURRENT)) {
        found->pixels.right = found->pixels.left + float(width - 1);
        found->pixels.bottom = found->pixels.top + float(height - 1);
    }
}
void on_output_done(void* data, wl_output*) {
    driver_of(data)->OnOutputsChanged();
}
void on_output_scale(void* data, wl_output* output, int32_t factor) {
    if (auto* found = output_of(data, output)) {
        found->scale = std::max(1, factor);
    }
}
// name and description come with version 4, which is not bound.
const wl_output_listener kOutputListener = {on_output_geometry, on_output_mode, on_output_done,
                                            on_output_scale,    nullptr,        nullptr};

WaylandDriver::Output* xdg_output_of(void* data, zxdg_output_v1* xdgOutput) {
    for (auto& output : driver_of(data)->fOutputs) {
        if (output.xdgOutput == xdgOutput) {
            return &output;
        }
    }
    return nullptr;
}
void on_logical_position(void* data, zxdg_output_v1* output, int32_t x, int32_t y) {
    if (auto* found = xdg_output_of(data, output)) {
        const float width = found->logical.IsValid() ? found->logical.Width() : 0;
        const float height = found->logical.IsValid() ? found->logical.Height() : 0;
        found->logical = BRect(float(x), float(y), float(x) + width, float(y) + height);
    }
}
void on_logical_size(void* data, zxdg_output_v1* output, int32_t width, int32_t height) {
    if (auto* found = xdg_output_of(data, output)) {
        const float x = found->logical.IsValid() ? found->logical.left : 0;
        const float y = found->logical.IsValid() ? found->logical.top : 0;
        found->logical = BRect(x, y, x + float(width - 1), y + float(height - 1));
    }
}
void on_xdg_output_done(void* data, zxdg_output_v1*) {
    driver_of(data)->OnOutputsChanged();
}
void on_xdg_output_name(void*, zxdg_output_v1*, const char*) {}
void on_xdg_output_description(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener kXdgOutputListener = {on_logical_position, on_logical_size,
                                                    on_xdg_output_done, on_xdg_output_name,
                                                    on_xdg_output_description};

}  // namespace

// ---- start-up --------------------------------------------------------------

WaylandDriver* WaylandDriver::Open(DisplayEvents* events) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        return nullptr;
    }
    auto* driver = new WaylandDriver(display, events);
    if (!driver->Start()) {
        delete driver;
        return nullptr;
    }
    return driver;
}

WaylandDriver::WaylandDriver(wl_display* display, DisplayEvents* events)
    : fDisplay(display), fEvents(events) {
    fXkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
}

// Binds the globals and learns the outputs (two round trips), then starts
// the display thread.
bool WaylandDriver::Start() {
    fRegistry = wl_display_get_registry(fDisplay);
    wl_registry_add_listener(fRegistry, &kRegistryListener, this);
    if (wl_display_roundtrip(fDisplay) < 0) {
        return false;
    }
    if (!fCompositor || !fShm || !fWmBase) {
        fprintf(stderr, "platform: the Wayland compositor offers no xdg-shell windows\n");
        return false;
    }
    if (wl_display_roundtrip(fDisplay) < 0) {
        return false;
    }
    fCursorTheme = wl_cursor_theme_load(nullptr, 24, fShm);
    fCursorSurface = wl_compositor_create_surface(fCompositor);
    OnOutputsChanged();
    fThread = std::thread([this] { Run(); });
    return true;
}

WaylandDriver::~WaylandDriver() {
    if (fThread.joinable()) {
        fTasks.Quit();
        fThread.join();
    }
    // The display thread has ended: this thread owns the connection now.
    for (auto& [id, window] : fWindows) {
        Release(*window);
    }
    fWindows.clear();
    if (fKeyState) {
        xkb_state_unref(fKeyState);
    }
    if (fKeymap) {
        xkb_keymap_unref(fKeymap);
    }
    if (fXkb) {
        xkb_context_unref(fXkb);
    }
    if (fCursorSurface) {
        wl_surface_destroy(fCursorSurface);
    }
    if (fCursorTheme) {
        wl_cursor_theme_destroy(fCursorTheme);
    }
    DestroyGlobals();
    wl_display_disconnect(fDisplay);
}

// Every proxy of ours goes before the connection does (libwayland frees
// none of them itself).
void WaylandDriver::DestroyGlobals() {
    if (fRelativePointer) {
        zwp_relative_pointer_v1_destroy(fRelativePointer);
    }
    if (fPointer) {
        wl_pointer_release(fPointer);
    }
    if (fKeyboard) {
        wl_keyboard_release(fKeyboard);
    }
    for (Output& output : fOutputs) {
        if (output.xdgOutput) {
            zxdg_output_v1_destroy(output.xdgOutput);
        }
        wl_output_destroy(output.output);
    }
    fOutputs.clear();
    if (fRelativePointers) {
        zwp_relative_pointer_manager_v1_destroy(fRelativePointers);
    }
    if (fOutputManager) {
        zxdg_output_manager_v1_destroy(fOutputManager);
    }
    if (fFractionalScale) {
        wp_fractional_scale_manager_v1_destroy(fFractionalScale);
    }
    if (fViewporter) {
        wp_viewporter_destroy(fViewporter);
    }
    if (fDecorations) {
        zxdg_decoration_manager_v1_destroy(fDecorations);
    }
    if (fLayerShell) {
        // Its destroy request came with version 3.
        if (fLayerShellVersion >= 3) {
            zwlr_layer_shell_v1_destroy(fLayerShell);
        } else {
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(fLayerShell));
        }
    }
    if (fSeat) {
        wl_seat_release(fSeat);
    }
    if (fWmBase) {
        xdg_wm_base_destroy(fWmBase);
    }
    if (fShm) {
        wl_shm_destroy(fShm);
    }
    if (fCompositor) {
        wl_compositor_destroy(fCompositor);
    }
    if (fRegistry) {
        wl_registry_destroy(fRegistry);
    }
}

void WaylandDriver::OnGlobal(wl_registry* registry, uint32 name, const char* interface,
                             uint32 version) {
    auto bind = [&](const wl_interface* wanted, uint32 most) {
        return wl_registry_bind(registry, name, wanted, std::min(version, most));
    };
    if (strcmp(interface, wl_compositor_interface.name) == 0) {
        fCompositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    } else if (strcmp(interface, wl_shm_interface.name) == 0) {
        fShm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
        fWmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 2));
        xdg_wm_base_add_listener(fWmBase, &kWmBaseListener, this);
    } else if (strcmp(interface, wl_seat_interface.name) == 0 && !fSeat) {
        fSeat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
        WatchSeat();
    } else if (strcmp(interface, wl_output_interface.name) == 0) {
        Output output;
        output.name = name;
        output.output = static_cast<wl_output*>(bind(&wl_output_interface, 2));
        wl_output_add_listener(output.output, &kOutputListener, this);
        if (fOutputManager) {
            output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(fOutputManager, output.output);
            zxdg_output_v1_add_listener(output.xdgOutput, &kXdgOutputListener, this);
        }
        fOutputs.push_back(output);
    } else if (strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
        fLayerShell = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 4));
        fLayerShellVersion = std::min(version, 4u);
        fHasLayerShell.store(true);
    } else if (strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0) {
        fDecorations = static_cast<zxdg_decoration_manager_v1*>(
            bind(&zxdg_decoration_manager_v1_interface, 1));
    } else if (strcmp(interface, wp_viewporter_interface.name) == 0) {
        fViewporter = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
    } else if (strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0) {
        fFractionalScale = static_cast<wp_fractional_scale_manager_v1*>(
            bind(&wp_fractional_scale_manager_v1_interface, 1));
    } else if (strcmp(interface, zwp_relative_pointer_manager_v1_interface.name) == 0) {
        fRelativePointers = static_cast<zwp_relative_pointer_manager_v1*>(
            bind(&zwp_relative_pointer_manager_v1_interface, 1));
    } else if (strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
        fOutputManager =
            static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 2));
        for (Output& output : fOutputs) {
            if (!output.xdgOutput) {
                output.xdgOutput =
                    zxdg_output_manager_v1_get_xdg_output(fOutputManager, output.output);
                zxdg_output_v1_add_listener(output.xdgOutput, &kXdgOutputListener, this);
            }
        }
    }
}

void WaylandDriver::OnGlobalRemoved(uint32 name) {
    auto it = std::find_if(fOutputs.begin(), fOutputs.end(),
                           [name](const Output& output) { return output.name == name; });
    if (it == fOutputs.end()) {
        return;
    }
    if (it->xdgOutput) {
        zxdg_output_v1_destroy(it->xdgOutput);
    }
    wl_output_destroy(it->output);
    fOutputs.erase(it);
    OnOutputsChanged();
}

WaylandDriver::Output* WaylandDriver::FindOutput(wl_output* output) {
    for (Output& found : fOutputs) {
        if (found.output == output) {
            return &found;
        }
    }
    return nullptr;
}

// The monitors in the screen's coordinates, the output's pixels: the
// logical places and sizes (xdg-output's, else the mode over the output's
// whole scale) times the scale of the first output (its mode over its
// logical size, else its whole scale).
void WaylandDriver::OnOutputsChanged() {
    if (!fOutputs.empty()) {
        const Output& first = fOutputs.front();
        double scale = 0;
        if (first.logical.IsValid() && first.pixels.IsValid()) {
            scale = double(first.pixels.Width() + 1) / double(first.logical.Width() + 1);
        } else if (first.pixels.IsValid()) {
            scale = first.scale;
        }
        if (scale > 0) {
            fScaleFromOutputs = true;
            fScreenScale = std::clamp(scale, 1.0, 4.0);
            fSuggestedScale.store(float(fScreenScale), std::memory_order_relaxed);
        }
    }
    const float scale = float(fScreenScale);
    std::vector<BRect> monitors;
    for (const Output& output : fOutputs) {
        BRect logical = output.logical;
        if (!logical.IsValid() && output.pixels.IsValid()) {
            const float whole = float(output.scale);
            logical = BRect(output.pixels.left, output.pixels.top,
                            output.pixels.left + (output.pixels.Width() + 1) / whole - 1,
                            output.pixels.top + (output.pixels.Height() + 1) / whole - 1);
        }
        if (logical.IsValid()) {
            monitors.emplace_back(logical.left * scale, logical.top * scale,
                                  logical.left * scale + (logical.Width() + 1) * scale - 1,
                                  logical.top * scale + (logical.Height() + 1) * scale - 1);
        }
    }
    BRect screen;
    for (const BRect& monitor : monitors) {
        screen = screen.IsValid() ? (screen | monitor) : monitor;
    }
    bool changed = false;
    {
        std::lock_guard lock(fScreenLock);
        if (screen.IsValid()) {
            changed = screen != fScreen || monitors != fMonitors;
            fScreen = screen;
            fMonitors = monitors;
        }
    }
    if (changed && fThread.joinable()) {
        fEvents->MonitorsChanged();
    }
}

BRect WaylandDriver::ScreenFrame() const {
    std::lock_guard lock(fScreenLock);
    return fScreen;
}

std::vector<BRect> WaylandDriver::Monitors() const {
    std::lock_guard lock(fScreenLock);
    return fMonitors.empty() ? std::vector<BRect>{fScreen} : fMonitors;
}

// ---- the task queue and the loop -------------------------------------------

void WaylandDriver::Post(std::function<void()> task) {
    fTasks.Post(std::move(task));
}

void WaylandDriver::Wake() {
    fTasks.Wake();
}

void WaylandDriver::Lost() {
    fLost.store(true);
    fprintf(stderr, "platform: the Wayland compositor went away\n");
    fEvents->DisplayLost();
    fTasks.DropUntilQuit();
}

// Runs the queued tasks, draws the frames that came, sends everything, and
// sleeps in poll until the compositor sends something or a task or a frame
// is handed over. The read is prepared before the poll as libwayland asks,
// so that no event read meanwhile is left undispatched.
void WaylandDriver::Run() {
    for (;;) {
        if (!fTasks.RunQueued()) {
            return;
        }
        RunRepeat();
        DrawFrames();
        while (wl_display_prepare_read(fDisplay) != 0) {
            if (wl_display_dispatch_pending(fDisplay) < 0) {
                Lost();
                return;
            }
        }
        short wantOut = 0;
        if (wl_display_flush(fDisplay) < 0) {
            if (errno != EAGAIN) {
                wl_display_cancel_read(fDisplay);
                Lost();
                return;
            }
            wantOut = POLLOUT;  // the socket is full: send the rest when it drains
        }
        pollfd fds[2] = {{wl_display_get_fd(fDisplay), short(POLLIN | wantOut), 0},
                         {fTasks.Fd(), POLLIN, 0}};
        if (fTasks.Busy() || poll(fds, 2, RepeatTimeout()) < 0) {
            wl_display_cancel_read(fDisplay);
            continue;
        }
        if (fds[1].revents & POLLIN) {
            fTasks.ClearWake();
        }
        if (fds[0].revents & (POLLHUP | POLLERR)) {
            wl_display_cancel_read(fDisplay);
            Lost();
            return;
        }
        if (fds[0].revents & POLLIN) {
            if (wl_display_read_events(fDisplay) < 0) {
                Lost();
                return;
            }
        } else {
            wl_display_cancel_read(fDisplay);
        }
        if (wl_display_dispatch_pending(fDisplay) < 0) {
            Lost();
            return;
        }
    }
}

// ---- the Driver methods (the core's threads) -------------------------------

void WaylandDriver::CreateWindow(int32 id, const WindowDescription& description) {
    auto frames = std::make_shared<FrameMailbox>();
    fFrames.Put(id, frames);
    Post([this, id, description, frames] { DoCreate(id, description, frames); });
}

void WaylandDriver::DestroyWindow(int32 id) {
    fFrames.Remove(id);
    Post([this, id] { DoDestroy(id); });
}

void WaylandDriver::ShowWindow(int32 id, bool shown) {
    Post([this, id, shown] { DoShow(id, shown); });
}

void WaylandDriver::SetFrame(int32 id, BRect frame) {
    Post([this, id, frame] { DoSetFrame(id, frame); });
}

void WaylandDriver::SetTitle(int32 id, const char* title) {
    std::string text = title ? title : "";
    Post([this, id, text] {
        if (Window* window = Find(id)) {
            window->description.title = text;
            if (window->toplevel) {
                xdg_toplevel_set_title(window->toplevel, text.c_str());
            }
        }
    });
}

// The drawing thread: copies the frame and wakes the display thread; no
// lock is waited for, and nothing is allocated once the window was
// presented at its size.
void WaylandDriver::Present(int32 id, const PixelSpan& pixels, const BRegion&) {
    bool wake = false;
    fFrames.With(id, [&](FrameMailbox* frames) { wake = frames && frames->Submit(pixels); });
    if (wake) {
        Wake();
    }
}

bool WaylandDriver::ReadWindow(int32 id, Image* out) {
    if (fLost.load()) {
        return false;
    }
    auto result = std::make_shared<std::promise<std::optional<Image>>>();
    std::future<std::optional<Image>> future = result->get_future();
    Post([this, id, result] {
        std::optional<Image> image;
        Window* window = Find(id);
        const bool shown = window && window->configured && window->committed;
        const FrameMailbox::Frame* frame = shown ? window->frames->Current() : nullptr;
        if (frame && frame->width > 0) {
            Image read;
            read.width = frame->width;
            read.height = frame->height;
            read.pixels = frame->pixels;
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

}  // namespace server::wayland

namespace server {

Driver* create_wayland_driver(DisplayEvents* events) {
    return wayland::WaylandDriver::Open(events);
}

}  // namespace server
