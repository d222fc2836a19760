// The schedule of a clock-paced output: block n is due at start + n * 1024 /
// rate seconds, computed from the block index in exact integer nanoseconds,
// so that no rounding or late wake-up ever accumulates into drift.
#pragma once

#include <chrono>
#include <cstdint>

namespace vuplay {

class BlockPacer {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    // When the clock runs this far past a deadline (the process was stopped,
    // the machine slept), the schedule starts afresh instead of rushing
    // through all the blocks it missed.
    static constexpr std::chrono::milliseconds kMaxLag{500};

    BlockPacer(int rate, TimePoint start);

    // start + index blocks, floored to the nanosecond.
    TimePoint Deadline(int64_t index) const;
    // The deadline of the next block, given the current time; advances.
    TimePoint Next(TimePoint now);

    int64_t BlocksScheduled() const { return fIndex; }
    int64_t Restarts() const { return fRestarts; }

private:
    int fRate;
    TimePoint fStart;
    int64_t fIndex = 0;  // of the next block, counted from fStart
    int64_t fRestarts = 0;
};

// The block's duration in nanoseconds, floored; for latency figures.
int64_t block_duration_ns(int rate);

}  // namespace vuplay
