// A window's pixels on their way to the X server.
//
// The drawing thread (BWindow::Flush/Sync, through Driver::Present) hands the
// window's buffer to Submit, which keeps a copy: only the dirty part is
// compared with what was presented last and copied when it differs, so an
// unchanged frame costs a comparison and nothing else. The display thread
// then copies the newest frame into the X image (a MIT-SHM segment, or plain
// memory for XPutImage) and puts it; WaitShown returns once the X server has
// taken the frame (the SHM completion event, or XSync for the fallback).
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "interface/Painter.h"
#include "server/Driver.h"

namespace server::x11 {

class Surface {
public:
    // ---- the drawing thread ----
    // Returns the frame's sequence number (to wait for), and sets *changed
    // when the display thread has something new to put.
    uint64 Submit(const PixelSpan& pixels, BRect dirty, bool* changed);
    // Waits until frame `sequence` is on the X server (or the window is gone,
    // or two seconds passed: a dead server must not hang the window thread).
    void WaitShown(uint64 sequence);
    bool Read(Image* out);
    // The window is destroyed: waiters return.
    void Close();

    // ---- the display thread ----
    // Puts the newest frame unless one is still being read by the server.
    void Flush(Display* display, Window window, GC gc, Visual* visual, bool useShm);
    // A completion event for this surface's put arrived.
    void Completed();
    // Shows what was put last again (Expose).
    void Repaint(Display* display, Window window, GC gc, int x, int y, int width, int height);
    // Frees the X image and its segment.
    void Release(Display* display);

private:
    bool EnsureImage(Display* display, Visual* visual, bool useShm);

    std::mutex fLock;  // guards the fields up to fClosed
    std::condition_variable fShown;
    int32 fWidth = 0;
    int32 fHeight = 0;
    std::vector<uint32> fLatest;  // the newest frame submitted
    BRect fPending;               // its part not yet copied to the image
    bool fAny = false;            // a frame was submitted since the last resize
    uint64 fRequested = 0;        // the newest frame's sequence
    uint64 fCompleted = 0;        // the newest frame the server has taken
    bool fClosed = false;

    // Display thread only.
    XImage* fImage = nullptr;
    XShmSegmentInfo fSegment = {};
    bool fShm = false;
    uint64 fInFlight = 0;  // a SHM put the server has not finished reading
};

// Tries to attach a MIT-SHM segment once, so a display where the extension is
// listed but unusable (a remote server) falls back to XPutImage from the
// start. Display thread.
bool shm_usable(Display* display);

}  // namespace server::x11
