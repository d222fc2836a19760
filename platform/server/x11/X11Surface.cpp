#include "server/x11/X11Surface.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "server/x11/X11Errors.h"

namespace server::x11 {

namespace {

BRect clip_to(BRect rect, int32 width, int32 height) {
    rect.left = std::max(rect.left, 0.0f);
    rect.top = std::max(rect.top, 0.0f);
    rect.right = std::min(rect.right, float(width - 1));
    rect.bottom = std::min(rect.bottom, float(height - 1));
    return rect;
}

BRect unite(BRect a, BRect b) {
    if (!a.IsValid()) {
        return b;
    }
    if (!b.IsValid()) {
        return a;
    }
    return BRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom));
}

}  // namespace

uint64 Surface::Submit(const PixelSpan& pixels, BRect dirty, bool* changed) {
    *changed = false;
    std::lock_guard lock(fLock);
    if (fClosed || !pixels.bits || pixels.width <= 0 || pixels.height <= 0) {
        return fRequested;
    }
    if (pixels.width != fWidth || pixels.height != fHeight) {
        fWidth = pixels.width;
        fHeight = pixels.height;
        fLatest.assign(size_t(fWidth) * size_t(fHeight), 0);
        fAny = false;
    }
    if (!fAny) {
        dirty = pixels.Bounds();
    }
    dirty = clip_to(dirty, fWidth, fHeight);
    if (!dirty.IsValid()) {
        return fRequested;
    }
    int32 left = int32(dirty.left);
    int32 count = int32(dirty.right) - left + 1;
    bool same = fAny;
    for (int32 y = int32(dirty.top); y <= int32(dirty.bottom); ++y) {
        const uint32* from = pixels.Row(y) + left;
        uint32* to = fLatest.data() + size_t(y) * size_t(fWidth) + size_t(left);
        if (same && memcmp(from, to, size_t(count) * 4) == 0) {
            continue;
        }
        same = false;
        memcpy(to, from, size_t(count) * 4);
    }
    if (same) {
        return fRequested;
    }
    fAny = true;
    fPending = unite(fPending, dirty);
    *changed = true;
    return ++fRequested;
}

void Surface::WaitShown(uint64 sequence) {
    std::unique_lock lock(fLock);
    fShown.wait_for(lock, std::chrono::seconds(2),
                    [&] { return fClosed || fCompleted >= sequence; });
}

bool Surface::Read(Image* out) {
    std::lock_guard lock(fLock);
    if (!fAny) {
        return false;
    }
    out->width = fWidth;
    out->height = fHeight;
    out->pixels = fLatest;
    return true;
}

void Surface::Close() {
    std::lock_guard lock(fLock);
    fClosed = true;
    fShown.notify_all();
}

bool Surface::EnsureImage(Display* display, Visual* visual, bool useShm) {
    if (fImage && fImage->width == fWidth && fImage->height == fHeight) {
        return true;
    }
    Release(display);
    if (fWidth <= 0 || fHeight <= 0) {
        return false;
    }
    if (useShm) {
        fImage = XShmCreateImage(display, visual, 24, ZPixmap, nullptr, &fSegment, unsigned(fWidth),
                                 unsigned(fHeight));
        if (fImage) {
            fSegment.shmid = shmget(IPC_PRIVATE, size_t(fImage->bytes_per_line) * size_t(fHeight),
                                    IPC_CREAT | 0600);
            fSegment.shmaddr = fSegment.shmid < 0
                                   ? reinterpret_cast<char*>(-1)
                                   : static_cast<char*>(shmat(fSegment.shmid, nullptr, 0));
            if (fSegment.shmaddr != reinterpret_cast<char*>(-1)) {
                fImage->data = fSegment.shmaddr;
                fSegment.readOnly = False;
                ErrorTrap trap(display);
                XShmAttach(display, &fSegment);
                XSync(display, False);
                shmctl(fSegment.shmid, IPC_RMID, nullptr);  // freed once both detach
                if (!trap.Failed()) {
                    fShm = true;
                    return true;
                }
                shmdt(fSegment.shmaddr);
            } else if (fSegment.shmid >= 0) {
                shmctl(fSegment.shmid, IPC_RMID, nullptr);
            }
            fImage->data = nullptr;
            XDestroyImage(fImage);
            fImage = nullptr;
        }
    }
    fShm = false;
    char* data = static_cast<char*>(malloc(size_t(fWidth) * size_t(fHeight) * 4));
    fImage = XCreateImage(display, visual, 24, ZPixmap, 0, data, unsigned(fWidth),
                          unsigned(fHeight), 32, fWidth * 4);
    if (!fImage) {
        free(data);
        return false;
    }
    return true;
}

void Surface::Flush(Display* display, Window window, GC gc, Visual* visual, bool useShm) {
    if (fInFlight) {
        return;  // Completed() puts the newest frame then
    }
    uint64 sequence = 0;
    {
        std::lock_guard lock(fLock);
        if (fCompleted >= fRequested || !fAny) {
            return;
        }
        XImage* before = fImage;
        if (!EnsureImage(display, visual, useShm)) {
            return;
        }
        // A new image starts empty: all of the frame goes into it.
        BRect part = fImage == before ? clip_to(fPending, fWidth, fHeight)
                                      : BRect(0, 0, float(fWidth - 1), float(fHeight - 1));
        for (int32 y = int32(part.top); y <= int32(part.bottom); ++y) {
            memcpy(
                fImage->data + size_t(y) * size_t(fImage->bytes_per_line) + size_t(part.left) * 4,
                fLatest.data() + size_t(y) * size_t(fWidth) + size_t(part.left),
                size_t(part.IntegerWidth() + 1) * 4);
        }
        fPending = BRect();
        sequence = fRequested;
    }
    if (fShm) {
        XShmPutImage(display, window, gc, fImage, 0, 0, 0, 0, unsigned(fImage->width),
                     unsigned(fImage->height), True);
        fInFlight = sequence;
        XFlush(display);
        return;
    }
    XPutImage(display, window, gc, fImage, 0, 0, 0, 0, unsigned(fImage->width),
              unsigned(fImage->height));
    XSync(display, False);
    std::lock_guard lock(fLock);
    fCompleted = std::max(fCompleted, sequence);
    fShown.notify_all();
}

void Surface::Completed() {
    if (!fInFlight) {
        return;
    }
    std::lock_guard lock(fLock);
    fCompleted = std::max(fCompleted, fInFlight);
    fInFlight = 0;
    fShown.notify_all();
}

void Surface::Repaint(Display* display, Window window, GC gc, int x, int y, int width, int height) {
    if (!fImage) {
        return;
    }
    x = std::max(0, x);
    y = std::max(0, y);
    width = std::min(width, fImage->width - x);
    height = std::min(height, fImage->height - y);
    if (width <= 0 || height <= 0) {
        return;
    }
    if (fShm) {
        XShmPutImage(display, window, gc, fImage, x, y, x, y, unsigned(width), unsigned(height),
                     False);
    } else {
        XPutImage(display, window, gc, fImage, x, y, x, y, unsigned(width), unsigned(height));
    }
}

void Surface::Release(Display* display) {
    if (!fImage) {
        return;
    }
    if (fShm) {
        XShmDetach(display, &fSegment);
        XSync(display, False);
        shmdt(fSegment.shmaddr);
        fImage->data = nullptr;
    }
    XDestroyImage(fImage);  // frees the malloc'ed data of a plain image
    fImage = nullptr;
    fShm = false;
    fInFlight = 0;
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
