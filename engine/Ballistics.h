// Needle ballistics: the plain arithmetic of VUView::CalcNeedles and the
// add-on-wide counters behind NeedleValues and Pulse.
//
// A needle position runs from 0 (rest, left) to 1 (full scale, right). Each
// step moves a needle towards its target by at most rise_rate (upwards) or
// fall_rate (downwards) full scales per second of real time since the
// previous step, never past the target, then clamps it to 0..1.
//
// The VUView methods call these:
//   CalcNeedles:  dt = ballistics().ClockStep(real_time_clock_usecs());
//                 speeds = needle_speeds(dt, rise_rate, fall_rate);
//                 left_pos = step_needle(left_pos, left_target, speeds); same for right.
//   NeedleValues: ... if (ballistics().CountBlock(redraw_interval, visible)) DrawVU();
//   Pulse:        if (ballistics().CountPulse(blocks_since_pulse)) { targets = 0; ... }
// What the audio thread calls once a block is [[gnu::hot]] (see VUPlugin.h).
#pragma once

#include <atomic>
#include <cstdint>

// Microseconds per second, for turning clock differences into seconds.
constexpr double USECS_PER_SECOND = 1000000.0;

// The largest move of one step, upwards and downwards, in full scales.
struct NeedleSpeeds {
    float up;
    float down;
};

// up = dt * rise_rate and down = dt * fall_rate, each rounded to float.
NeedleSpeeds needle_speeds(double dt, float rise_rate, float fall_rate);

// One step of one needle from `position` towards `target` (a level,
// unclamped; NaN counts as "not above" and lets the needle fall), then the
// result clamped to 0..1. A needle at its target stays there.
float step_needle(float position, float target, NeedleSpeeds speeds);

// State that exists once per loaded add-on and is never reset. The audio
// (player's) thread and the meter window's thread both come here without a
// common lock, so every field is atomic.
class Ballistics {
public:
    constexpr Ballistics() = default;

    // Takes the clock reading of this step (microseconds) and returns the
    // seconds since the previous step by either thread: 0 on the first step
    // after load. Called by CalcNeedles on both threads. A reading older than
    // the previous one (the wall clock set back, or two threads' readings
    // crossing) counts as no time passed, so a needle never moves away from
    // its target.
    double ClockStep(int64_t reading);

    // Audio thread, once a block (NeedleValues): counts the block and answers
    // whether to draw a frame now. Every `redraw_interval`-th block resets the
    // count, drawn or not; the frame is drawn only if `visible`.
    bool CountBlock(int32_t redraw_interval, bool visible);

    // Window thread, once a pulse (Pulse): `blocks_since_pulse` is the view's
    // count of blocks since the previous pulse. Answers true from the second
    // consecutive pulse without a block on: the needles must fall.
    bool CountPulse(int32_t blocks_since_pulse);

    std::atomic<int32_t> redraw_count{0};    // blocks since the last redraw decision
    std::atomic<int32_t> idle_pulses{0};     // consecutive pulses without a block
    std::atomic<bool> clock_started{false};  // the clock has been read once
    std::atomic<int64_t> last_clock{0};      // reading of the previous step
};

// The add-on-wide ballistics state; constant-initialized, no static constructor.
Ballistics& ballistics();
