// The clock pacing's arithmetic, with the time passed in: no sleeping.
#include <gtest/gtest.h>

#include <chrono>

#include "host/audio/BlockPacer.h"

namespace vuplay {
namespace {

using namespace std::chrono_literals;
using TimePoint = BlockPacer::TimePoint;

const TimePoint kStart = TimePoint(1000s);

TEST(BlockPacer, DeadlinesFollowFromTheBlockIndexWithoutAccumulatedRounding) {
    struct Case {
        int rate;
        int64_t block;
        std::chrono::nanoseconds since;
    };
    const Case cases[] = {
        {44100, 0, 0ns},
        {44100, 1, 23219954ns},  // 1024 / 44100 s, floored
        {44100, 441, 10240000000ns},
        {48000, 375, 8s},
        // Ten hours at 44.1 kHz: summing a rounded 23219954 ns per block
        // would be 1 ms early by now.
        {44100, 1550390, 35999985487528ns},
        {8000, 1000000000, 128000000000000000ns},  // four years: no overflow
    };
    for (const Case& c : cases) {
        const BlockPacer pacer(c.rate, kStart);
        EXPECT_EQ(pacer.Deadline(c.block) - kStart, c.since) << c.rate << " Hz, block " << c.block;
    }
}

TEST(BlockPacer, LateWakeUpsDoNotDelayLaterDeadlines) {
    BlockPacer pacer(44100, kStart);
    // An injected clock that always wakes 5 ms late.
    TimePoint now = kStart;
    for (int64_t i = 0; i < 10000; ++i) {
        const TimePoint due = pacer.Next(now);
        ASSERT_EQ(due, pacer.Deadline(i));
        now = due + 5ms;
    }
    EXPECT_EQ(pacer.Restarts(), 0);
}

TEST(BlockPacer, AnEarlyCallerGetsTheScheduledDeadlineNotNow) {
    BlockPacer pacer(44100, kStart);
    EXPECT_EQ(pacer.Next(kStart - 1s), kStart);
    EXPECT_EQ(pacer.Next(kStart - 1s), pacer.Deadline(1));
}

TEST(BlockPacer, AShortLastBlockEndsWhenItsOwnFramesDo) {
    // Five frames at 1 Hz: five seconds, not the 1024 of a padded block.
    BlockPacer pacer(1, kStart);
    EXPECT_EQ(pacer.Next(kStart, 5), kStart);
    EXPECT_EQ(pacer.End() - kStart, 5s);
    BlockPacer file(100, kStart);
    file.Next(kStart);
    file.Next(kStart, 76);
    EXPECT_EQ(file.End() - kStart, 11s) << "1024 + 76 frames at 100 Hz";
}

TEST(BlockPacer, ALongStallRestartsTheScheduleInsteadOfRushingThroughIt) {
    BlockPacer pacer(48000, kStart);
    for (int i = 0; i < 10; ++i) {
        pacer.Next(pacer.Deadline(i));
    }
    // The process was stopped for a minute.
    const TimePoint resumed = kStart + 60s;
    EXPECT_EQ(pacer.Next(resumed), resumed);
    EXPECT_EQ(pacer.Restarts(), 1);
    const TimePoint next = pacer.Next(resumed);
    EXPECT_EQ(next - resumed, std::chrono::nanoseconds(block_duration_ns(48000)));
    // A lag within the bound is caught up block by block instead.
    const TimePoint lagging = pacer.Deadline(2) + BlockPacer::kMaxLag - 1ms;
    EXPECT_EQ(pacer.Next(lagging), pacer.Deadline(2));
    EXPECT_EQ(pacer.Restarts(), 1);
}

}  // namespace
}  // namespace vuplay
