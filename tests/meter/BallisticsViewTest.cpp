// The needle ballistics through the meter view, on a driven clock: when
// frames are drawn on the audio path, what the idle pulses do, and which
// image a change flag reloads.
#include <gtest/gtest.h>

#include "kernel/Clock.h"
#include "kernel/OS.h"
#include "tests/meter/MeterFixture.h"

namespace {

using namespace meter_test;

constexpr bigtime_t kStart = 1'000'000'000;

class BallisticsView : public testing::Test {
protected:
    void SetUp() override {
        platform_clock::UseManualClock(kStart);
        reset_addon_state();
    }
    void TearDown() override {
        meter.Close();
        platform_clock::UseRealClock();
    }
    // One audio block of a steady level, as Render hands it on.
    void Block(int16 amplitude = 8192) {
        std::vector<int16> samples(2048);
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = (i / 2) % 2 ? amplitude : int16(-amplitude);
        }
        meter.window->NewData(samples.data(), 1024);
    }
    int64 Frames() const { return meter.view->frames_shown.load(); }

    MeterWindow meter;
};

// The counting tests hold the window's lock, as if its thread were idle: a
// busy window thread makes the audio path skip frames (see the renderer's
// lock-order test), which is right but would blur the count.
TEST_F(BallisticsView, AFrameIsDrawnOnEveryRedrawIntervalthBlock) {
    meter.Open();
    ASSERT_TRUE(meter.window->Lock());
    for (int32 interval : {1, 3, 5}) {
        SCOPED_TRACE(interval);
        relaxed_store(meter.prefs->redraw_interval, interval);
        ballistics().redraw_count.store(0);
        const int64 before = Frames();
        for (int32 block = 1; block <= 3 * interval; ++block) {
            Block();
            EXPECT_EQ(Frames() - before, block / interval) << "after block " << block;
        }
    }
    meter.window->Unlock();
}

TEST_F(BallisticsView, NoFrameWhileInvisibleYetTheCountStillReturnsToZero) {
    meter.Open();
    ASSERT_TRUE(meter.window->Lock());
    relaxed_store(meter.prefs->redraw_interval, 3);
    const int64 before = Frames();
    for (int block = 1; block <= 7; ++block) {
        meter.view->NeedleValues(0.5f, 0.5f, false);
        EXPECT_EQ(ballistics().redraw_count.load(), block % 3);
    }
    EXPECT_EQ(Frames(), before);
    meter.view->NeedleValues(0.5f, 0.5f, true);
    meter.view->NeedleValues(0.5f, 0.5f, true);
    EXPECT_EQ(Frames(), before + 1) << "the third block of the next round draws";
    meter.window->Unlock();
}

TEST_F(BallisticsView, NeedlesMoveByTheRatesTimesTheClockNeverPastTheTarget) {
    meter.Open(false);
    relaxed_store(meter.prefs->rise_rate, 0.5f);
    relaxed_store(meter.prefs->fall_rate, 1.0f);
    VUView& view = *meter.view;
    view.NeedleValues(2.0f, -1.0f, false);  // first step after load: no time has passed
    EXPECT_EQ(relaxed_load(view.left_pos), 0.0f);
    platform_clock::Advance(400'000);
    view.NeedleValues(2.0f, -1.0f, false);
    EXPECT_FLOAT_EQ(relaxed_load(view.left_pos), 0.2f);
    EXPECT_EQ(relaxed_load(view.right_pos), 0.0f);
    platform_clock::Advance(4'000'000);
    view.NeedleValues(2.0f, 0.1f, false);
    EXPECT_EQ(relaxed_load(view.left_pos), 1.0f) << "a target above 1 stops the needle at 1";
    EXPECT_EQ(relaxed_load(view.right_pos), 0.1f) << "a step ends on the target it passes";
    platform_clock::Advance(100'000);
    view.NeedleValues(0.95f, 0.1f, false);
    EXPECT_FLOAT_EQ(relaxed_load(view.left_pos), 0.95f);
    EXPECT_EQ(relaxed_load(view.right_pos), 0.1f);
}

TEST_F(BallisticsView, OneIdlePulseChangesNothingTheSecondStartsTheFallAtThePulseRate) {
    meter.Open();
    VUView& view = *meter.view;
    relaxed_store(view.left_pos, 0.5f);
    relaxed_store(view.right_pos, 0.25f);
    view.NeedleValues(0.5f, 0.25f, true);  // a block: targets where the needles are
    // The switch between the workspace the robot shows and an idle window
    // must not matter: the falling needles draw whatever the visibility.
    relaxed_store(meter.window->meter_visible, false);

    platform_clock::Advance(METER_PULSE_RATE);  // the pulse that saw the block
    const int64 frames = Frames();
    platform_clock::Advance(METER_PULSE_RATE);  // first idle pulse
    EXPECT_EQ(relaxed_load(view.left_pos), 0.5f);
    EXPECT_EQ(Frames(), frames);

    // The first falling step covers the time since the block's step: three
    // pulse periods.
    const float step = float(3 * METER_PULSE_RATE / USECS_PER_SECOND * 0.54f);
    platform_clock::Advance(METER_PULSE_RATE);  // second idle pulse: the fall starts
    EXPECT_EQ(relaxed_load(view.left_target), 0.0f);
    EXPECT_NEAR(relaxed_load(view.left_pos), 0.5f - step, 1e-6);
    EXPECT_NEAR(relaxed_load(view.right_pos), 0.25f - step, 1e-6);
    EXPECT_EQ(Frames(), frames + 1);
    for (int pulse = 1; pulse <= 5; ++pulse) {
        platform_clock::Advance(METER_PULSE_RATE);
        EXPECT_EQ(Frames(), frames + 1 + pulse) << "one frame every pulse";
    }
    view.NeedleValues(0.5f, 0.5f, false);
    platform_clock::Advance(METER_PULSE_RATE);
    EXPECT_EQ(Frames(), frames + 6) << "a block ends the idle drawing";
    EXPECT_EQ(ballistics().idle_pulses.load(), 0);
}

TEST_F(BallisticsView, FrontChangedAloneReloadsOnlyTheForegroundAndClearsBothFlags) {
    meter.Open();
    VUView& view = *meter.view;
    ASSERT_TRUE(meter.window->Lock());
    // Marks in both images show which of them the pulse reloads.
    static_cast<uint32*>(view.back_bitmap->Bits())[0] = 0x12345678;
    static_cast<uint32*>(view.front_bitmap->Bits())[0] = 0x12345678;
    relaxed_store(meter.prefs->front_changed, true);
    meter.window->Unlock();

    platform_clock::Advance(METER_PULSE_RATE);
    ASSERT_TRUE(meter.window->Lock());
    EXPECT_EQ(word_at(view.back_bitmap, 0, 0), 0x12345678u);
    EXPECT_NE(word_at(view.front_bitmap, 0, 0), 0x12345678u);
    EXPECT_FALSE(relaxed_load(meter.prefs->front_changed));
    EXPECT_FALSE(relaxed_load(meter.prefs->back_changed));

    // Called as (true, false) with back_changed set: still only the
    // foreground, and both flags are cleared.
    static_cast<uint32*>(view.front_bitmap->Bits())[0] = 0x12345678;
    relaxed_store(meter.prefs->back_changed, true);
    view.SetUpBitmaps(true, false);
    EXPECT_EQ(word_at(view.back_bitmap, 0, 0), 0x12345678u);
    EXPECT_NE(word_at(view.front_bitmap, 0, 0), 0x12345678u);
    EXPECT_FALSE(relaxed_load(meter.prefs->back_changed));
    meter.window->Unlock();
}

}  // namespace
