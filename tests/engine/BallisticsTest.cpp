// Needle steps, redraw pacing and the idle fall, on a driven clock.
#include "engine/Ballistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Rates are in needle travel per second, with 0 to 1 as the full scale. The time limits in the
// rise test follow from 0.54 and must change with it.
constexpr float RISE = 0.54f;
constexpr float FALL = 0.54f;

// One CalcNeedles step of one needle at clock reading `now` (microseconds).
float step_at(Ballistics& state, int64_t now, float position, float target, float rise = RISE,
              float fall = FALL) {
    // ClockStep stores `now` as the base for the next call, so readings must be passed in order
    // and once each. The position is not kept in the state; the caller carries it forward.
    return step_needle(position, target, needle_speeds(state.ClockStep(now), rise, fall));
}

TEST(Ballistics, FirstStepAfterLoadDoesNotMove) {
    Ballistics state;
    EXPECT_EQ(step_at(state, 5'000'000, 0.25f, 1.0f), 0.25f);
    EXPECT_TRUE(state.clock_started.load());
    EXPECT_EQ(state.last_clock.load(), 5'000'000);
}

TEST(Ballistics, RiseFromZeroToFullScaleTakesOneOverRiseRateSeconds) {
    Ballistics state;
    // At this size neighbouring floats lie about 134 seconds apart, so a 10 ms step survives only
    // if the readings are subtracted before anything is narrowed to float.
    const int64_t start = 1'700'000'000'000'000;  // a wall-clock-sized reading
    float position = step_at(state, start, 0.0f, 1.2f);
    int64_t reached = -1;
    for (int64_t t = 10'000; t <= 3'000'000; t += 10'000) {
        position = step_at(state, start + t, position, 1.2f);
        // Each step adds 0.0054. At 1.84 s the line reaches 0.9936; soon after, the stop at 1
        // bends it away from RISE * t.
        if (t < 1'840'000) {
            EXPECT_NEAR(position, RISE * t / 1e6, 1e-4) << t;
        }
        // 185 steps give only 0.999, so the 186th, at 1'860'000, is the one that lands on 1. If
        // none did, -1 would fail the lower bound.
        if (position == 1.0f && reached < 0)
            reached = t;
    }
    // 1 / 0.54 = 1.85 s; a target above 1 stops the needle at 1.
    EXPECT_GE(reached, 1'850'000);
    EXPECT_LE(reached, 1'860'000);
    EXPECT_EQ(position, 1.0f);
}

TEST(Ballistics, AStepNeverCarriesTheNeedlePastItsTarget) {
    const struct {
        const char* what;
        float position, target, up, down, expected;
    } table[] = {
        {"rise stops on the target", 0.50f, 0.52f, 0.05f, 0.05f, 0.52f},
        {"fall stops on the target", 0.50f, 0.48f, 0.05f, 0.05f, 0.48f},
        {"partial rise", 0.50f, 0.90f, 0.05f, 0.05f, 0.55f},
        {"partial fall", 0.50f, 0.10f, 0.05f, 0.05f, 0.45f},
        {"equal target stays although fall > rise", 0.50f, 0.50f, 0.01f, 0.30f, 0.50f},
        {"target above 1 clamps to 1", 0.99f, 7.0f, 0.05f, 0.05f, 1.0f},
        {"negative target clamps to 0", 0.02f, -0.5f, 0.05f, 0.05f, 0.0f},
        {"NaN target falls", 0.50f, std::numeric_limits<float>::quiet_NaN(), 0.05f, 0.10f, 0.40f},
        {"NaN target falls to 0 at most", 0.05f, std::numeric_limits<float>::quiet_NaN(), 0.05f,
         0.10f, 0.0f},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        // In the NaN rows up and down differ, so 0.40 can only come from 0.50 less the down speed.
        EXPECT_FLOAT_EQ(step_needle(row.position, row.target, {row.up, row.down}), row.expected);
    }
}

TEST(Ballistics, SpeedsComeFromElapsedMicrosecondsRoundedToFloat) {
    Ballistics state;
    state.ClockStep(1'000'000);
    const double dt = state.ClockStep(1'033'333);
    EXPECT_DOUBLE_EQ(dt, 33333 / 1000000.0);
    const NeedleSpeeds speeds = needle_speeds(dt, 0.54f, 1.5f);
    // The product is formed in double and rounded once; narrowing dt first could change the last
    // bit, which this exact comparison would catch.
    EXPECT_EQ(speeds.up, static_cast<float>(dt * 0.54f));
    EXPECT_EQ(speeds.down, static_cast<float>(dt * 1.5f));
    // A reading that went backwards counts as no time passed.
    EXPECT_EQ(state.ClockStep(900'000), 0.0);
    // The backward reading became the new base: 1'000'000 - 900'000 is 0.1 s.
    EXPECT_DOUBLE_EQ(state.ClockStep(1'000'000), 0.1);
}

TEST(Ballistics, RedrawEveryIntervalBlocksAndCounterResetsWhileInvisible) {
    for (int32_t interval : {1, 5}) {
        SCOPED_TRACE(interval);
        Ballistics state;
        for (int block = 1; block <= 20; ++block) {
            EXPECT_EQ(state.CountBlock(interval, true), block % interval == 0) << block;
        }
        // Twenty is a multiple of both intervals, so the counter enters this loop at 0. Hidden
        // blocks still count and wrap, 1 2 3 4 0 for interval 5, without asking for a redraw.
        for (int block = 1; block <= 20; ++block) {
            EXPECT_FALSE(state.CountBlock(interval, false)) << block;
            EXPECT_EQ(state.redraw_count.load(), block % interval) << block;
        }
    }
}

TEST(Ballistics, SecondPulseWithoutABlockStartsTheFall) {
    Ballistics state;
    EXPECT_FALSE(state.CountPulse(3));
    EXPECT_FALSE(state.CountPulse(0));  // one idle pulse changes nothing
    EXPECT_TRUE(state.CountPulse(0));   // the second starts the fall
    EXPECT_TRUE(state.CountPulse(0));   // and every later one continues it
    EXPECT_FALSE(state.CountPulse(1));  // a block ends it at once
    EXPECT_EQ(state.idle_pulses.load(), 0);
    // The block cleared the idle count, so a single empty pulse is again too few.
    EXPECT_FALSE(state.CountPulse(0));
}

TEST(Ballistics, TheAddOnWideStateIsOneObject) {
    EXPECT_EQ(&ballistics(), &ballistics());
}

}  // namespace
