// Sections: the buffers and what each one lacks; the drawing thread's
// Submit; the display thread's puts, repaints and reads; MIT-SHM probing.
#include "server/x11/X11Surface.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "server/x11/X11Errors.h"

namespace server::x11 {

namespace {

// The middle slot holds a buffer index and this bit while its frame has not
// been taken by the display thread.
constexpr uint32 kFresh = 4;
constexpr uint32 kIndex = 3;

// Puts of up to this many pixels go as plain requests (see Put).
constexpr int64 kPlainPutPixels = 16384;

clipping_rect intersection(const clipping_rect& a, const clipping_rect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

clipping_rect bounding(const clipping_rect& a, const clipping_rect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// Parts of a frame, as rectangles that may overlap (a pixel copied twice is
// still copied right); past its capacity the list becomes its bounding box.
// Fixed storage: adding never allocates.
struct Parts {
    static constexpr int kCapacity = 32;
    clipping_rect rects[kCapacity];
    int count = 0;

    void Clear() { count = 0; }
    void Add(const clipping_rect& rect) {
        if (count == kCapacity) {
            clipping_rect all = rect;
            for (int i = 0; i < count; ++i) {
                all = bounding(all, rects[i]);
            }
            rects[0] = all;
            count = 1;
            return;
        }
        rects[count++] = rect;
    }
    void Add(const Parts& other) {
        for (int i = 0; i < other.count; ++i) {
            Add(other.rects[i]);
        }
    }
};

}  // namespace

struct Surface::Buffers {
    struct Buffer {
        uint32* pixels = nullptr;  // rows without gaps
        bool shared = false;       // pixels are the segment below
        XShmSegmentInfo segment = {};
        // Display thread: the pixels as an image for plain requests, and
        // as one the server reads from the shared segment once attached.
        XImage* image = nullptr;
        XImage* shmImage = nullptr;
        // Drawing thread: what changed in the window since this buffer was
        // last written (it lacks these parts).
        Parts missed;
        // Written by the drawing thread before the buffer is handed over,
        // read by the display thread once it took it: what changed since
        // the frame the display thread took before.
        Parts news;
    };

    int32 width = 0;  // the window's
    int32 height = 0;
    Buffer buffer[3];
    std::atomic<uint32> middle{1};
    uint32 back = 0;   // drawing thread
    uint32 front = 2;  // display thread
    bool inFlight = false;
    bool anyPut = false;
    static Buffers* Make(int32 width, int32 height, bool useShm);
    ~Buffers();  // client memory only: Retire has released what the server holds

    // What the server is given: the front buffer itself (a window drawn at
    // a scale hands over its pixels at that size already).
    Buffer& Shown() { return buffer[front]; }
    const Buffer& Shown() const { return buffer[front]; }
    // The buffers the server reads, which have X images.
    std::vector<Buffer*> ServerBuffers() { return {&buffer[0], &buffer[1], &buffer[2]}; }

private:
    // Pixels for a buffer: a shared segment where asked and possible, else
    // client memory. False when there is no memory.
    static bool Allocate(Buffer& each, size_t bytes, bool useShm);
};

bool Surface::Buffers::Allocate(Buffer& each, size_t bytes, bool useShm) {
    if (useShm) {
        each.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (each.segment.shmid >= 0) {
            void* address = shmat(each.segment.shmid, nullptr, 0);
            // Marked for removal at once (the server may still attach it on
            // Linux, as shm_usable found): the segment then goes with the
            // last detach, even when this process dies without deleting its
            // windows, instead of staying in the machine's table for good.
            shmctl(each.segment.shmid, IPC_RMID, nullptr);
            if (address != reinterpret_cast<void*>(-1)) {
                each.segment.shmaddr = static_cast<char*>(address);
                each.segment.readOnly = False;
                each.pixels = static_cast<uint32*>(address);
                each.shared = true;
                return true;
            }
        }
    }
    each.pixels = static_cast<uint32*>(calloc(bytes, 1));
    return each.pixels != nullptr;
}

Surface::Buffers* Surface::Buffers::Make(int32 width, int32 height, bool useShm) {
    auto* made = new Buffers;
    made->width = width;
    made->height = height;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    const clipping_rect all = {0, 0, width - 1, height - 1};
    bool allocated = true;
    for (Buffer& each : made->buffer) {
        each.missed.Add(all);
        allocated = allocated && Allocate(each, bytes, useShm);
    }
    if (!allocated) {
        delete made;
        return nullptr;
    }
    return made;
}

Surface::Buffers::~Buffers() {
    for (Buffer* each : {&buffer[0], &buffer[1], &buffer[2]}) {
        if (each->shared) {
            shmdt(each->segment.shmaddr);  // gone once the server detached too
        } else {
            free(each->pixels);
        }
    }
}

Surface::Surface(bool useShm) : fUseShm(useShm) {}

// Buffers the drawing thread made are either still proposed (freed here) or
// were taken into use and are the display thread's: fDrawing owns nothing.
Surface::~Surface() {
    delete fProposed.exchange(nullptr);
    // Without a Release (the connection is gone) only client memory is left.
    if (fShown) {
        for (Buffers::Buffer* each : fShown->ServerBuffers()) {
            for (XImage* image : {each->image, each->shmImage}) {
                if (image) {
                    image->data = nullptr;
                    XDestroyImage(image);
                }
            }
        }
        delete fShown;
    }
}

// ---- the drawing thread -------------------------------------------------

bool Surface::Submit(const PixelSpan& pixels, const BRegion& dirty) {
    if (fClosed.load(std::memory_order_acquire) || !pixels.bits || pixels.width <= 0 ||
        pixels.height <= 0 || dirty.CountRects() == 0) {
        return false;
    }
    Buffers* buffers = fDrawing;
    if (!buffers || buffers->width != pixels.width || buffers->height != pixels.height) {
        buffers = Buffers::Make(pixels.width, pixels.height, fUseShm);
        if (!buffers) {
            return false;
        }
        // Buffers proposed before and never taken are this thread's to free.
        delete fProposed.exchange(buffers, std::memory_order_acq_rel);
        fDrawing = buffers;
    }

    const clipping_rect all = {0, 0, buffers->width - 1, buffers->height - 1};
    Parts changed;
    for (int32 i = 0; i < dirty.CountRects(); ++i) {
        const clipping_rect part = intersection(dirty.RectAtInt(i), all);
        if (part.IsValid()) {
            changed.Add(part);
        }
    }
    if (changed.count == 0) {
        return false;
    }
    for (auto& each : buffers->buffer) {
        each.missed.Add(changed);
    }

    Buffers::Buffer& back = buffers->buffer[buffers->back];
    for (int i = 0; i < back.missed.count; ++i) {
        const clipping_rect& part = back.missed.rects[i];
        const size_t count = size_t(part.right - part.left + 1);
        for (int32 y = part.top; y <= part.bottom; ++y) {
            std::memcpy(back.pixels + size_t(y) * size_t(buffers->width) + size_t(part.left),
                        pixels.Row(y) + part.left, count * 4);
        }
    }
    back.missed.Clear();

    // Hand the buffer over. A frame still waiting in the middle slot is
    // replaced, so what changed in it is news to the display thread too; if
    // the display thread takes it meanwhile, the exchange fails and only
    // this frame's changes are news.
    uint32 expected = buffers->middle.load(std::memory_order_acquire);
    for (;;) {
        back.news = changed;
        if (expected & kFresh) {
            back.news.Add(buffers->buffer[expected & kIndex].news);
        }
        if (buffers->middle.compare_exchange_weak(expected, buffers->back | kFresh,
                                                  std::memory_order_acq_rel,
                                                  std::memory_order_acquire)) {
            break;
        }
    }
    buffers->back = expected & kIndex;
    return true;
}

void Surface::Close() {
    fClosed.store(true, std::memory_order_release);
}

// ---- the display thread ------------------------------------------------

void Surface::Adopt(Display* display, Visual* visual, Buffers* buffers) {
    const unsigned width = unsigned(buffers->width);
    const unsigned height = unsigned(buffers->height);
    for (Buffers::Buffer* shown : buffers->ServerBuffers()) {
        Buffers::Buffer& each = *shown;
        each.image =
            XCreateImage(display, visual, 24, ZPixmap, 0, reinterpret_cast<char*>(each.pixels),
                         width, height, 32, int(width) * 4);
        if (!each.shared) {
            continue;
        }
        XImage* shared =
            XShmCreateImage(display, visual, 24, ZPixmap, nullptr, &each.segment, width, height);
        bool attached = false;
        if (shared && shared->bytes_per_line == int(width) * 4) {
            shared->data = each.segment.shmaddr;
            ErrorTrap trap(display);
            XShmAttach(display, &each.segment);
            XSync(display, False);
            attached = !trap.Failed();
        }
        if (attached) {
            each.shmImage = shared;
        } else if (shared) {
            shared->data = nullptr;
            XDestroyImage(shared);
        }
    }
}

void Surface::Retire(Display* display, Buffers* buffers) {
    bool detached = false;
    for (Buffers::Buffer* each : buffers->ServerBuffers()) {
        if (each->shmImage) {
            XShmDetach(display, &each->segment);
            detached = true;
        }
    }
    if (detached) {
        XSync(display, False);  // the server is done with the segments
    }
    for (Buffers::Buffer* each : buffers->ServerBuffers()) {
        for (XImage** image : {&each->image, &each->shmImage}) {
            if (*image) {
                (*image)->data = nullptr;  // the memory is the buffer's own
                XDestroyImage(*image);
                *image = nullptr;
            }
        }
    }
    delete buffers;
}

void Surface::Put(Display* display, Window window, GC gc, Visual* visual) {
    if (Buffers* fresh = fProposed.exchange(nullptr, std::memory_order_acq_rel)) {
        if (fShown) {
            Retire(display, fShown);
        }
        Adopt(display, visual, fresh);
        fShown = fresh;
    }
    Buffers* buffers = fShown;
    if (!buffers || buffers->inFlight ||
        !(buffers->middle.load(std::memory_order_acquire) & kFresh)) {
        return;
    }
    const uint32 taken = buffers->middle.exchange(buffers->front, std::memory_order_acq_rel);
    buffers->front = taken & kIndex;
    Buffers::Buffer& front = buffers->buffer[buffers->front];
    Buffers::Buffer& shown = buffers->Shown();
    if (!shown.image) {
        return;
    }
    // The first frame of these buffers goes whole: the window shows nothing
    // of them yet.
    Parts parts;
    if (buffers->anyPut) {
        parts = front.news;
    } else {
        parts.Add(clipping_rect{0, 0, buffers->width - 1, buffers->height - 1});
    }
    // A few thousand pixels (a needle's bands) go in plain requests: Xlib
    // copies them at once, so the buffer is free again without waiting for
    // the server's completion event (nor waking for it). Larger parts go
    // through the shared segment.
    int64 area = 0;
    for (int i = 0; i < parts.count; ++i) {
        const clipping_rect& part = parts.rects[i];
        area += int64(part.right - part.left + 1) * (part.bottom - part.top + 1);
    }
    const bool shared = shown.shmImage && area > kPlainPutPixels;
    for (int i = 0; i < parts.count; ++i) {
        const clipping_rect& part = parts.rects[i];
        const int x = part.left;
        const int y = part.top;
        const unsigned width = unsigned(part.right - part.left + 1);
        const unsigned height = unsigned(part.bottom - part.top + 1);
        if (shared) {
            // Only the last request asks for the completion event: the
            // server handles them in order.
            XShmPutImage(display, window, gc, shown.shmImage, x, y, x, y, width, height,
                         i + 1 == parts.count ? True : False);
        } else {
            XPutImage(display, window, gc, shown.image, x, y, x, y, width, height);
        }
    }
    buffers->inFlight = shared && parts.count > 0;
    buffers->anyPut = true;
}

bool Surface::Completed(ShmSeg segment) {
    Buffers* buffers = fShown;
    if (!buffers || !buffers->inFlight || buffers->Shown().segment.shmseg != segment) {
        return false;
    }
    buffers->inFlight = false;
    return true;
}

bool Surface::Waiting() const {
    return fShown && fShown->inFlight &&
           (fShown->middle.load(std::memory_order_acquire) & kFresh) != 0;
}

void Surface::Repaint(Display* display, Window window, GC gc, int x, int y, int width, int height) {
    const Buffers* buffers = fShown;
    if (!buffers || !buffers->anyPut) {
        return;
    }
    const Buffers::Buffer& front = buffers->Shown();
    x = std::max(0, x);
    y = std::max(0, y);
    width = std::min(width, buffers->width - x);
    height = std::min(height, buffers->height - y);
    if (!front.image || width <= 0 || height <= 0) {
        return;
    }
    if (front.shmImage) {
        XShmPutImage(display, window, gc, front.shmImage, x, y, x, y, unsigned(width),
                     unsigned(height), False);
    } else {
        XPutImage(display, window, gc, front.image, x, y, x, y, unsigned(width), unsigned(height));
    }
}

bool Surface::Read(Image* out) const {
    const Buffers* buffers = fShown;
    if (!buffers || !buffers->anyPut) {
        return false;
    }
    const uint32* pixels = buffers->Shown().pixels;
    out->width = buffers->width;
    out->height = buffers->height;
    out->pixels.assign(pixels, pixels + size_t(out->width) * size_t(out->height));
    return true;
}

void Surface::Release(Display* display) {
    delete fProposed.exchange(nullptr, std::memory_order_acq_rel);
    if (fShown) {
        Retire(display, fShown);
        fShown = nullptr;
    }
}

bool shm_usable(Display* display) {
    if (!XShmQueryExtension(display)) {
        return false;
    }
    // A display named with a host part is reached over the network, where
    // the server cannot see our memory.
    const char* name = DisplayString(display);
    if (name && name[0] != ':' && strncmp(name, "unix:", 5) != 0 && strchr(name, ':') &&
        name[0] != '/') {
        return false;
    }
    XShmSegmentInfo segment = {};
    segment.shmid = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        return false;
    }
    segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (segment.shmaddr == reinterpret_cast<char*>(-1)) {
        return false;
    }
    segment.readOnly = False;
    ErrorTrap trap(display);
    XShmAttach(display, &segment);
    XSync(display, False);
    bool ok = !trap.Failed();
    if (ok) {
        XShmDetach(display, &segment);
        XSync(display, False);
    }
    shmdt(segment.shmaddr);
    return ok;
}

}  // namespace server::x11
