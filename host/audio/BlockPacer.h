// The schedule of a clock-paced output: a block is due at start + F / rate
// seconds, F the frames scheduled before it (1024 a block, a file's short
// last block its own), computed in exact integer nanoseconds, so that no
// rounding or late wake-up ever accumulates into drift.
#pragma once

#include <chrono>
#include <cstdint>

#include "host/audio/AudioSource.h"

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
    // The deadline of the next block, given the current time; advances by
    // `frames` (a short block, a file's last, advances by its own frames).
    TimePoint Next(TimePoint now, int frames = kBlockFrames);

    // Where the last block scheduled ends.
    TimePoint End() const;

    // Whole blocks scheduled so far.
    int64_t BlocksScheduled() const { return fFrames / kBlockFrames; }
    int64_t Restarts() const { return fRestarts; }

private:
    int fRate;
    TimePoint fStart;
    int64_t fFrames = 0;  // where the next block starts, counted from fStart
    int64_t fRestarts = 0;
};

// The block's duration in nanoseconds, floored; for latency figures.
int64_t block_duration_ns(int rate);

}  // namespace vuplay
