/*
 * Turns clock readings into needle movement, and counts audio blocks and pulses to decide when to
 * draw and when the needles must fall. Elapsed seconds become per-step limits, which then bound
 * each needle's move; the two counters work apart from that path.
 */
#include "engine/Ballistics.h"

#include <limits>

namespace {

constinit Ballistics the_ballistics;

}  // namespace

[[gnu::hot]] Ballistics& ballistics() {
    return the_ballistics;
}

[[gnu::hot]] NeedleSpeeds needle_speeds(double dt, float rise_rate, float fall_rate) {
    return {static_cast<float>(dt * rise_rate), static_cast<float>(dt * fall_rate)};
}

[[gnu::hot]] float step_needle(float position, float target, NeedleSpeeds speeds) {
    if (target > position) {
        position += speeds.up;
        if (position > target)
            position = target;
    } else {
        position -= speeds.down;
        // With a NaN target this test is false too, so the needle falls a full step each time
        // until the clamp stops it at 0.
        if (position < target)
            position = target;
    }
    if (position < 0.0f)
        position = 0.0f;
    // Needed for targets above full scale: 0.95 with up 0.1 and target 1.2 reaches 1.05 and is cut
    // to 1.
    if (position > 1.0f)
        position = 1.0f;
    return position;
}

[[gnu::hot]] double Ballistics::ClockStep(int64_t reading) {
    // Release/acquire on clock_started: a thread that sees the clock started
    // also sees the first reading in last_clock, never the initial 0.
    if (!clock_started.load(std::memory_order_acquire)) {
        last_clock.store(reading, std::memory_order_relaxed);
        clock_started.store(true, std::memory_order_release);
        return 0.0;
    }
    // One atomic exchange, so two threads stepping at once cannot both measure from the same
    // earlier reading.
    const int64_t previous = last_clock.exchange(reading, std::memory_order_relaxed);
    const int64_t elapsed = reading - previous;
    return elapsed > 0 ? elapsed / USECS_PER_SECOND : 0.0;
}

[[gnu::hot]] bool Ballistics::CountBlock(int32_t redraw_interval, bool visible) {
    // Separate load and store lose no count as long as one thread calls this. With an interval of
    // 3, calls answer false, false, then visible.
    const int32_t count = redraw_count.load(std::memory_order_relaxed) + 1;
    if (count < redraw_interval) {
        redraw_count.store(count, std::memory_order_relaxed);
        return false;
    }
    redraw_count.store(0, std::memory_order_relaxed);
    return visible;
}

bool Ballistics::CountPulse(int32_t blocks_since_pulse) {
    int32_t idle = idle_pulses.load(std::memory_order_relaxed);
    if (blocks_since_pulse != 0)
        idle = 0;
    else if (idle < std::numeric_limits<int32_t>::max())
        idle += 1;  // saturates instead of wrapping after years without audio
    idle_pulses.store(idle, std::memory_order_relaxed);
    return idle >= 2;
}
