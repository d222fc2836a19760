// VUView: the needle ballistics. NeedleValues runs on the player's audio
// thread for every block, Pulse on the window's thread at the pulse rate;
// both step the needles through CalcNeedles. The needle fields and
// blocks_since_pulse are shared by the two threads without a lock, so each
// access is a relaxed std::atomic_ref operation: a step may read a target
// that the other thread has just replaced, which only changes where the
// needle heads, never tears a value. NeedleValues and the steps it calls
// are [[gnu::hot]], kept beside Render in the text (see VUPlugin.h).
#include <algorithm>
#include <atomic>

#include "engine/Ballistics.h"
#include "engine/MeterType.h"
#include "kernel/OS.h"
#include "meter/VUMeter.h"
#include "meter/VUView.h"
#include "prefs/VUPrefs.h"
#include "support/Relaxed.h"

namespace {

// Used before the view has a record (not attached yet).
constexpr float FALLBACK_RATE = 0.54f;
constexpr int32 FALLBACK_REDRAW_INTERVAL = 3;

}  // namespace

[[gnu::hot]] void VUView::NeedleValues(float left, float right, bool visible) {
    relaxed_store(left_target, left);
    relaxed_store(right_target, right);
    CalcNeedles();
    std::atomic_ref<int32>(blocks_since_pulse).fetch_add(1, std::memory_order_relaxed);

    VUPrefs* prefs = Prefs();
    const int32 interval = prefs ? relaxed_load(prefs->redraw_interval) : FALLBACK_REDRAW_INTERVAL;
    if (ballistics().CountBlock(interval, visible)) {
        DrawVU();
    }
}

[[gnu::hot]] void VUView::StandardNeedleValues(float left, float right, bool visible) {
    const float highest[2] = {left, right};
    float* positions[2] = {&left_pos, &right_pos};
    for (int c = 0; c < 2; ++c) {
        held_positions[c] = std::max(held_positions[c], highest[c]);
        relaxed_store(*positions[c], held_positions[c]);
    }
    std::atomic_ref<int32>(blocks_since_pulse).fetch_add(1, std::memory_order_relaxed);

    VUPrefs* prefs = Prefs();
    const int32 interval = prefs ? relaxed_load(prefs->redraw_interval) : FALLBACK_REDRAW_INTERVAL;
    const bool draw = ballistics().CountBlock(interval, visible);
    // The count starts again exactly when a frame is due, drawn or not.
    const bool due = ballistics().redraw_count.load(std::memory_order_relaxed) == 0;
    if (draw) {
        DrawVU();
    }
    if (due) {
        held_positions[0] = held_positions[1] = 0;
    }
}

[[gnu::hot]] void VUView::CalcNeedles() {
    const double dt = ballistics().ClockStep(real_time_clock_usecs());
    VUPrefs* prefs = Prefs();
    const float rise = prefs ? relaxed_load(prefs->rise_rate) : FALLBACK_RATE;
    const float fall = prefs ? relaxed_load(prefs->fall_rate) : FALLBACK_RATE;
    const NeedleSpeeds speeds = needle_speeds(dt, rise, fall);

    struct Needle {
        float* position;
        float* target;
    };
    const Needle needles[] = {{&left_pos, &left_target}, {&right_pos, &right_target}};
    for (const Needle& needle : needles) {
        const float moved =
            step_needle(relaxed_load(*needle.position), relaxed_load(*needle.target), speeds);
        relaxed_store(*needle.position, moved);
    }
}

bool VUView::prefs_standard() const {
    VUPrefs* prefs = Prefs();
    return prefs && is_standard(meter_type_from_code(relaxed_load(prefs->meter_type)));
}

void VUView::Pulse() {
    // Read and reset in one step, before a reload rather than after it: a
    // block counted by the audio thread in between (a reload can wait for the
    // user to close an alert) is then seen by the next pulse instead of being
    // wiped out by a separate reset.
    const int32 blocks =
        std::atomic_ref<int32>(blocks_since_pulse).exchange(0, std::memory_order_relaxed);
    const bool falling = ballistics().CountPulse(blocks);

    if (VUPrefs* prefs = Prefs()) {
        const bool front = relaxed_load(prefs->front_changed);
        const bool back = relaxed_load(prefs->back_changed);
        if (front || back) {
            SetUpBitmaps(front, back);
        }
    }

    if (falling) {
        // A standard type's needles fall as its own instrument returns,
        // from where the audio thread left its detectors.
        float fallen[2];
        if (prefs_standard() && meter_window && meter_window->StandardFall(fallen)) {
            relaxed_store(left_pos, fallen[0]);
            relaxed_store(right_pos, fallen[1]);
        } else {
            relaxed_store(left_target, 0.0f);
            relaxed_store(right_target, 0.0f);
            CalcNeedles();
        }
        DrawVU();
    }
}
