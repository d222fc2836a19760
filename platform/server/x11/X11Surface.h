// A window's pixels on their way to the X server, in three buffers that take
// turns, so that neither the drawing thread nor the display thread ever
// waits for the other or for the server:
//   back    the drawing thread's: Submit copies the changed parts of the
//           window into it, then swaps it with the middle buffer;
//   middle  the newest finished frame, not yet taken;
//   front   the display thread's: the frame it put last, which the server
//           may still be reading (a MIT-SHM put is read after the call, and
//           its completion event says when that is over).
// The display thread takes the middle buffer whenever the front one is free
// again. Frames that come faster than the server takes them replace each
// other in the middle buffer: the newest frame is always the one shown next.
// A buffer that misses frames remembers what changed meanwhile, so Submit
// copies only the parts it lacks. With MIT-SHM the buffers are the shared
// segments themselves: the X server reads the pixels Submit wrote when a
// frame changed in many places; a few small parts (a needle moving) go in
// plain requests, which need no completion event.
//
// A window drawn at a scale hands over its pixels at that size: they are
// put as they are.
//
// Threads: Submit runs on the drawing thread (one at a time: it holds the
// window's lock); Close on any thread; everything else on the display
// thread. Submit allocates only when the window's size changed (new
// buffers); it never waits and never makes an Xlib call.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <atomic>
#include <memory>

#include "interface/Painter.h"
#include "interface/Region.h"
#include "server/Driver.h"

namespace server::x11 {

class Surface {
public:
    // useShm: make the buffers the server reads shared segments (the
    // display has MIT-SHM).
    explicit Surface(bool useShm);
    ~Surface();

    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // ---- the drawing thread ----
    // Hands over the window's pixels, of which dirty changed: when it
    // returns, the surface has its own copy. True when the display thread
    // has a new frame to put (the caller wakes it).
    bool Submit(const PixelSpan& pixels, const BRegion& dirty);

    // ---- any thread ----
    // The window is destroyed: Submit does nothing from now on.
    void Close();

    // ---- the display thread ----
    // Puts the newest frame, unless none came or the server still reads the
    // last one. Takes new buffers into use first (attaching their segments).
    void Put(Display* display, Window window, GC gc, Visual* visual);
    // A MIT-SHM completion event for segment `segment` arrived: the server is
    // done with the frame put from it. True when it was this surface's.
    bool Completed(ShmSeg segment);
    // A frame was submitted that is not put yet, while the last put is still
    // being read (so only a completion event can let it through).
    bool Waiting() const;
    // Shows the part of the frame put last again (Expose).
    void Repaint(Display* display, Window window, GC gc, int x, int y, int width, int height);
    // The frame put last; false before the first.
    bool Read(Image* out) const;
    // Frees the buffers and their X images and segments.
    void Release(Display* display);

private:
    struct Buffers;

    // Display thread.
    void Adopt(Display* display, Visual* visual, Buffers* buffers);
    void Retire(Display* display, Buffers* buffers);

    const bool fUseShm;
    std::atomic<bool> fClosed{false};
    // Buffers for a new size, made by the drawing thread and not yet taken
    // into use by the display thread (which exchanges it with null).
    std::atomic<Buffers*> fProposed{nullptr};
    Buffers* fDrawing = nullptr;  // drawing thread: the buffers Submit fills
    Buffers* fShown = nullptr;    // display thread: the buffers in use
};

// Tries to attach a MIT-SHM segment once, so a display where the extension is
// listed but unusable (a remote server) falls back to XPutImage from the
// start. Display thread.
bool shm_usable(Display* display);

}  // namespace server::x11
