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

#include "drawing/NeedleGeometry.h"
#include "drawing/ScaledNeedle.h"
#include "drawing/SmoothLine.h"
#include "interface/Bitmap.h"
#include "interface/PixelRows.h"
#include "meter/DrawingLock.h"
#include "meter/VUMeter.h"
#include "meter/VUView.h"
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

bool VUView::PrepareCover(bool white_transparent) {
    if (!front_bitmap || front_bitmap->BitsLength() != frame_width * frame_height * 4) {
        return false;
    }
    const bool has_alpha = front_bitmap->ColorSpace() == B_RGBA32;
    const uint64 key[2] = {front_bitmap->SerialNumber(),
                           uint64(white_transparent) | uint64(has_alpha) << 1};
    if (key[0] != cover_key[0] || key[1] != cover_key[1]) {
        cover_mask.Build(static_cast<const uint32*>(front_bitmap->Bits()), frame_width,
                         frame_height, white_transparent, has_alpha);
        cover_runs_ready = cover_runs.Build(front_bitmap->Span(),
                                            white_transparent ? B_OP_OVER : B_OP_ALPHA, has_alpha);
        cover_key[0] = key[0];
        cover_key[1] = key[1];
    }
    return cover_runs_ready;
}

// One frame, composed where it changes. The offscreen frame always holds
// the whole frame last composed, and the screen shows it: a frame that
// would be the same is not composed at all, and one where only the needles
// moved (or changed colour) is redone only in the needles' bands, old and
// new (drawing/FrameDamage.h): the background copied where the foreground
// lets it show, the needles that moved or changed colour drawn (a needle
// left alone is in the frame already), the foreground laid where it changes
// anything, and what can show handed to the screen. The offscreen frame and
// the screen then hold the same pixels as if the whole frame had been
// composed. Images of another shape than the frame's go whole every frame.
// Drawn larger (frame_scale above 1) the frame is 300 S by 100 S pixels, the
// needles known by their table index and drawn at that size
// (drawing/ScaledNeedle.h); the view draws in pixels, so what it hands over
// lands on the window's pixels one for one.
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

    // With the peak lamps shown, the background is the copy with them as
    // lit now: a lamp that lights or goes out is another background, and
    // the frame goes whole.
    BBitmap* const background_bitmap = FrameBackground();
    VUPrefs* prefs = Prefs();
    FrameRecipe recipe;
    const int32 indices[2] = {needle_index(relaxed_load(left_pos)),
                              needle_index(relaxed_load(right_pos))};
    const bool scaled = frame_scale != 1;
    if (scaled) {
        recipe.tips[0] = {indices[0], 0};
        recipe.tips[1] = {indices[1], 0};
    } else {
        recipe.tips[0] = left_needle_tip(indices[0]);
        recipe.tips[1] = right_needle_tip(indices[1]);
    }
    recipe.needle_red = prefs ? relaxed_load(prefs->needle_red) : 0;
    recipe.needle_green = prefs ? relaxed_load(prefs->needle_green) : 0;
    recipe.needle_blue = prefs ? relaxed_load(prefs->needle_blue) : 0;
    recipe.white_transparent = !prefs || relaxed_load(prefs->white_transparent);
    recipe.back_image = background_bitmap->SerialNumber();
    recipe.front_image = front_bitmap->SerialNumber();
    bool whole = whole_frame_wanted.exchange(false, std::memory_order_relaxed);
    const int32 width = frame_width;
    const int32 frame_bytes = frame_width * frame_height * 4;
    const bool framed = background_bitmap->BitsLength() == frame_bytes &&
                        front_bitmap->BitsLength() == frame_bytes &&
                        offscreen->BitsLength() == frame_bytes;
    if (framed) {
        PrepareCover(recipe.white_transparent);
    }
    if (!frame_damage.Plan(recipe, whole || !framed, cover_mask, &frame_work)) {
        // The screen shows this very frame already.
        frames_shown.fetch_add(1, std::memory_order_relaxed);
        lock.Unlock();
        return;
    }
    whole = frame_work.whole;

    if (!lock_window(window)) {
        whole_frame_wanted.store(whole || whole_frame_wanted.load(std::memory_order_relaxed),
                                 std::memory_order_relaxed);
        lock.Unlock();
        return;
    }
    if (!offscreen->Lock()) {  // a frame without pixel memory: skipped
        window->Unlock();
        whole_frame_wanted.store(true, std::memory_order_relaxed);
        lock.Unlock();
        return;
    }

    auto* pixels = static_cast<uint32*>(offscreen->Bits());
    const auto* background = static_cast<const uint32*>(background_bitmap->Bits());
    const auto* cover = static_cast<const uint32*>(front_bitmap->Bits());
    // The needles' bands under a cover keyed on its transparent magic: each
    // pixel is the background's or the cover's, written once, and the lines
    // mixed only into the background's.
    const bool keyed_bands = framed && !whole && recipe.white_transparent;
    if (keyed_bands) {
        for (int32 i = 0; i < frame_work.band_count; ++i) {
            const clipping_rect& box = frame_work.bands[i];
            const size_t start = size_t(box.top) * size_t(width) + size_t(box.left);
            painter::OverRowsOnto(pixels + start, background + start, cover + start,
                                  box.right - box.left + 1, box.bottom - box.top + 1, width);
        }
    } else if (framed) {
        for (int32 i = 0; i < frame_work.fresh.CountRects(); ++i) {
            const clipping_rect part = frame_work.fresh.RectAtInt(i);
            const int32 count = part.right - part.left + 1;
            for (int32 y = part.top; y <= part.bottom; ++y) {
                const size_t start = size_t(y) * size_t(width) + size_t(part.left);
                uint32* to = pixels + start;
                const uint32* from = background + start;
                if (count > 32) {
                    std::memcpy(to, from, size_t(count) * 4);
                    continue;
                }
                // A needle's band is a few pixels wide: a plain loop beats
                // calling memcpy for each row.
                for (int32 x = 0; x < count; ++x) {
                    to[x] = from[x];
                }
            }
        }
    } else {
        // Images of another shape than the frame's: the plain copy, whole.
        std::memcpy(pixels, background,
                    size_t(std::min(background_bitmap->BitsLength(), offscreen->BitsLength())));
    }
    static const NeedleTip pivots[2] = {{LEFT_PIVOT_X, PIVOT_Y}, {RIGHT_PIVOT_X, PIVOT_Y}};
    uint8 black[3] = {0, 0, 0};
    uint8* needle_rgb = prefs ? &prefs->needle_red : black;
    for (int needle = 0; needle < 2; ++needle) {
        if (!frame_work.needles[needle]) {
            continue;
        }
        const NeedleTip& tip = recipe.tips[needle];
        if (scaled) {
            if (offscreen->BitsLength() == frame_bytes) {
                scaled_needle(pixels, frame_width, frame_height, frame_scale, pivots[needle].x,
                              indices[needle], needle_rgb, keyed_bands ? cover : nullptr);
            }
        } else if (keyed_bands) {
            ::smooth_line_under(pixels, cover, pivots[needle].x, pivots[needle].y, tip.x, tip.y,
                                needle_rgb);
        } else {
            smooth_line(pixels, pivots[needle].x, pivots[needle].y, tip.x, tip.y);
        }
    }

    if (keyed_bands) {
        // Laid with the bands above.
    } else if (whole && framed && cover_runs_ready) {
        // All of the foreground through its sorted runs: the same pixels as
        // offscreen_view drawing it, without looking at see-through ones.
        cover_runs.Lay(offscreen->Span(), 0, 0, front_bitmap->Span(), front_bitmap->Bounds());
    } else {
        offscreen_view->SetDrawingMode(B_OP_OVER);
        if (!recipe.white_transparent) {
            offscreen_view->SetDrawingMode(B_OP_ALPHA);
            offscreen_view->SetBlendingMode(B_PIXEL_ALPHA, B_ALPHA_OVERLAY);
        }
        offscreen_view->ConstrainClippingRegion(whole ? nullptr : &frame_work.covered);
        offscreen_view->DrawBitmapAsync(front_bitmap, B_ORIGIN);
        offscreen_view->Sync();
        offscreen_view->ConstrainClippingRegion(nullptr);
    }

    ConstrainClippingRegion(whole ? nullptr : &frame_work.fresh);
    DrawBitmapAsync(offscreen, B_ORIGIN);
    Sync();
    ConstrainClippingRegion(nullptr);
    frame_damage.Composed();
    frames_shown.fetch_add(1, std::memory_order_relaxed);

    offscreen->Unlock();
    window->Unlock();
    lock.Unlock();
}
