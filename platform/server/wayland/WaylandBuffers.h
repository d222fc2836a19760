// A window's pixels on their way to the compositor.
//
// FrameMailbox: three frames that take turns between the drawing thread and
// the display thread, so that neither waits for the other: the drawing
// thread copies a frame into its own (back) one and swaps it with the
// middle one, marking it new; the display thread swaps its own (front) one
// with the middle one when that is new. Frames that come faster than the
// display thread takes them replace each other: the newest is shown next.
// Submit allocates only when the window's size changed; nothing locks.
//
// ShmBuffer: one wl_shm buffer (a memfd mapped here and in the compositor)
// that the display thread writes a picture into, busy from its commit until
// the compositor releases it. Display thread only.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

#include "interface/Painter.h"
#include "support/SupportDefs.h"

struct wl_buffer;
struct wl_shm;

namespace server::wayland {

class FrameMailbox {
public:
    struct Frame {
        int32 width = 0;
        int32 height = 0;
        std::vector<uint32> pixels;  // B, G, R, A; rows without gaps
    };

    // The drawing thread: copies the window's pixels. True when the display
    // thread has a new frame to take (the caller wakes it).
    bool Submit(const PixelSpan& pixels);
    // The display thread: the newest frame, if one came since the last Take.
    const Frame* Take();
    // The display thread: the frame it took last (none before the first).
    const Frame* Current() const;

private:
    static constexpr uint32 kNew = 4;  // beside the middle frame's index (0 to 2)

    Frame fFrames[3];
    int fBack = 0;                   // the drawing thread's
    int fFront = 1;                  // the display thread's
    std::atomic<uint32> fMiddle{2};  // index | kNew; both threads
    bool fTaken = false;             // display thread: fFront holds a frame
};

class ShmBuffer {
public:
    ShmBuffer() = default;
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    // A buffer of width x height pixels, our B, G, R, A bytes on a
    // little-endian machine: the compositor's ARGB8888 where the alpha
    // counts (a decorated window's corner beside its tab is clear),
    // XRGB8888 where every pixel is opaque. False when the memory cannot be
    // had.
    bool Create(wl_shm* shm, int32 width, int32 height, bool alpha);
    void Destroy();

    bool Fits(int32 width, int32 height, bool alpha) const {
        return fBuffer && fWidth == width && fHeight == height && fAlpha == alpha;
    }
    PixelSpan Span();
    wl_buffer* Buffer() const { return fBuffer; }
    bool busy = false;  // committed, not released yet

private:
    wl_buffer* fBuffer = nullptr;
    void* fMemory = nullptr;
    size_t fBytes = 0;
    int32 fWidth = 0;
    int32 fHeight = 0;
    bool fAlpha = false;
};

}  // namespace server::wayland
