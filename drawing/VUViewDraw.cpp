// VUView: composing and showing one frame.
//
// Lock order. DrawVU runs on the window's thread (Draw, Pulse) and on the
// player's audio thread (NeedleValues); SetUpBitmaps runs on the window's
// thread with the window already locked. The two take the meter's locks in
// opposite orders:
//   DrawVU:       drawing lock (TryLock, never waits) -> window -> offscreen
//   SetUpBitmaps: window (held by the pulse)          -> drawing lock (waits)
// They cannot wait on each other because DrawVU never waits unboundedly for
// the window while it holds the drawing lock: on its own thread the window
// is already locked (the lock is recursive), and on any other thread it
// tries LockWithTimeout with a bound of WINDOW_LOCK_BOUND and, on failure,
// releases the drawing lock and skips the frame. SetUpBitmaps therefore gets
// the drawing lock at the latest one bound later. The audio thread thus
// never waits for the drawing lock and at most WINDOW_LOCK_BOUND for the
// window.
#include <algorithm>
#include <cstring>

#include "drawing/DrawingLock.h"
#include "drawing/NeedleGeometry.h"
#include "drawing/SmoothLine.h"
#include "drawing/VUView.h"
#include "engine/VUMeter.h"
#include "interface/Bitmap.h"
#include "prefs/VUPrefs.h"
#include "support/Relaxed.h"

namespace {

// The longest the audio thread waits for the window's lock before it skips
// a frame, in microseconds.
constexpr bigtime_t WINDOW_LOCK_BOUND = 2000;

bool lock_window(BWindow* window) {
    if (window->IsLocked()) {
        return window->Lock();  // recursive: this thread already holds it
    }
    return window->LockWithTimeout(WINDOW_LOCK_BOUND) == B_OK;
}

}  // namespace

void VUView::smooth_line(uint32* pixels, int32 x0, int32 y0, int32 x1, int32 y1) {
    VUPrefs* prefs = Prefs();
    if (!prefs) {
        ::smooth_line(pixels, x0, y0, x1, y1, make_color(0, 0, 0));
        return;
    }
    // needle_red, needle_green and needle_blue follow each other in the
    // record (three adjacent bytes): the line reads them afresh at every
    // mixing step, so a colour change shows in the next frame.
    ::smooth_line(pixels, x0, y0, x1, y1, &prefs->needle_red);
}

void VUView::DrawVU() {
    VUMeter* window = meter_window;
    if (!window) {
        return;
    }
    DrawingLock& lock = drawing_lock();
    if (!lock.TryLock()) {
        return;
    }
    // offscreen and offscreen_view only change under the drawing lock.
    if (!offscreen || !offscreen_view || !back_bitmap || !front_bitmap) {
        lock.Unlock();
        return;
    }
    if (!lock_window(window)) {
        lock.Unlock();
        return;
    }
    if (!offscreen->Lock()) {  // a frame without pixel memory: skipped
        window->Unlock();
        lock.Unlock();
        return;
    }

    const NeedleTip left = left_needle_tip(needle_index(relaxed_load(left_pos)));
    const NeedleTip right = right_needle_tip(needle_index(relaxed_load(right_pos)));

    auto* pixels = static_cast<uint32*>(offscreen->Bits());
    std::memcpy(pixels, back_bitmap->Bits(),
                size_t(std::min(back_bitmap->BitsLength(), offscreen->BitsLength())));
    smooth_line(pixels, LEFT_PIVOT_X, PIVOT_Y, left.x, left.y);
    smooth_line(pixels, RIGHT_PIVOT_X, PIVOT_Y, right.x, right.y);

    VUPrefs* prefs = Prefs();
    offscreen_view->SetDrawingMode(B_OP_OVER);
    if (prefs && !relaxed_load(prefs->white_transparent)) {
        offscreen_view->SetDrawingMode(B_OP_ALPHA);
        offscreen_view->SetBlendingMode(B_PIXEL_ALPHA, B_ALPHA_OVERLAY);
    }
    offscreen_view->DrawBitmapAsync(front_bitmap, B_ORIGIN);
    offscreen_view->Sync();

    DrawBitmapAsync(offscreen, B_ORIGIN);
    Sync();
    frames_shown.fetch_add(1, std::memory_order_relaxed);

    offscreen->Unlock();
    window->Unlock();
    lock.Unlock();
}
