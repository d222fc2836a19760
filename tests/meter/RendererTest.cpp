// DrawVU: the order of composition, both ways of laying the foreground, the
// frame on the screen, and a frame skipped while the drawing lock is busy.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kernel/Clock.h"

#include "drawing/DialImages.h"
#include "tests/meter/FrameCheck.h"
#include "tests/meter/MeterFixture.h"

namespace {

using namespace meter_test;

constexpr uint32 kWhite = 0xffffffff;
constexpr uint32 kRed = 0xffff0000;
constexpr uint32 kHalfBlue = 0x800000ff;

uint32 colour_bits(uint32 word) {
    return word & 0x00ffffff;
}

class Renderer : public testing::Test {
protected:
    void SetUp() override {
        reset_addon_state();
        meter.Open();
        ASSERT_TRUE(meter.window->Lock());
        VUView& view = *meter.view;
        // A white face, and a cover that is see-through but for two pixels:
        // opaque red at (10, 10), half-transparent blue at (20, 10).
        auto* back = static_cast<uint32*>(view.back_bitmap->Bits());
        std::fill(back, back + 30000, kWhite);
        delete view.front_bitmap;
        view.front_bitmap = new BBitmap(BRect(0, 0, 299, 99), B_RGBA32);
        auto* front = static_cast<uint32*>(view.front_bitmap->Bits());
        std::fill(front, front + 30000, B_TRANSPARENT_MAGIC_RGBA32);
        front[10 * 300 + 10] = kRed;
        front[10 * 300 + 20] = kHalfBlue;
        relaxed_store(view.left_pos, 0.5f);   // straight up: columns 73 and 74
        relaxed_store(view.right_pos, 0.5f);  // columns 223 and 224
        meter.window->Unlock();
    }

    // Composes a frame on this thread, as the audio thread does (holding the
    // window, so that a busy window thread cannot make it skip).
    server::Image Frame() {
        EXPECT_TRUE(draw_frame(meter.view));
        return robot.WindowPixels("METER");
    }

    robot::Robot robot;
    MeterWindow meter;
};

TEST_F(Renderer, WhiteAsTransparentKeysTheMarkerAndCopiesEveryOtherPixel) {
    relaxed_store(meter.prefs->white_transparent, true);
    server::Image frame = Frame();
    ASSERT_EQ(frame.width, 300);
    EXPECT_EQ(colour_bits(frame.At(0, 0)), 0xffffffu) << "the marker leaves the face";
    EXPECT_EQ(colour_bits(frame.At(74, 50)), 0x7f7f7fu) << "black needle at weight 0.5";
    EXPECT_EQ(colour_bits(frame.At(73, 50)), 0x7f7f7fu);
    EXPECT_EQ(colour_bits(frame.At(224, 50)), 0x7f7f7fu);
    EXPECT_EQ(colour_bits(frame.At(75, 50)), 0xffffffu);
    EXPECT_EQ(colour_bits(frame.At(10, 10)), 0xff0000u);
    EXPECT_EQ(colour_bits(frame.At(20, 10)), 0x0000ffu) << "alpha is not looked at";
    // The screen shows what was composed in the offscreen frame.
    EXPECT_EQ(colour_bits(word_at(meter.view->offscreen, 20, 10)), 0x0000ffu);
}

TEST_F(Renderer, AlphaModeLaysTheForegroundByItsOwnAlpha) {
    relaxed_store(meter.prefs->white_transparent, false);
    server::Image frame = Frame();
    EXPECT_EQ(colour_bits(frame.At(0, 0)), 0xffffffu) << "alpha 0 leaves the face";
    EXPECT_EQ(colour_bits(frame.At(74, 50)), 0x7f7f7fu);
    EXPECT_EQ(colour_bits(frame.At(10, 10)), 0xff0000u);
    const rgb_color mixed = frame.ColorAt(20, 10);
    EXPECT_EQ(mixed.blue, 255);
    EXPECT_NEAR(mixed.red, 127, 1) << "blue at alpha 128 over white";
    EXPECT_NEAR(mixed.green, 127, 1);
}

TEST_F(Renderer, TheNeedleColourIsReadAtEveryFrame) {
    relaxed_store(meter.prefs->needle_red, 255);
    server::Image frame = Frame();
    EXPECT_EQ(colour_bits(frame.At(74, 50)), 0xff7f7fu) << "red at weight 0.5 into white";
}

TEST_F(Renderer, AFrameThatFindsTheDrawingLockBusyIsSkipped) {
    server::Image shown = Frame();
    relaxed_store(meter.view->left_pos, 1.0f);
    ASSERT_TRUE(drawing_lock().Lock());  // as SetUpBitmaps holds it
    const int64 before = meter.view->frames_shown.load();
    meter.view->DrawVU();
    EXPECT_EQ(meter.view->frames_shown.load(), before);
    EXPECT_EQ(robot.WindowPixels("METER").pixels, shown.pixels) << "the screen is unchanged";
    drawing_lock().Unlock();
    EXPECT_NE(Frame().pixels, shown.pixels) << "the next call draws normally";
}

TEST_F(Renderer, TheAudioPathSkipsAFrameRatherThanWaitForABusyWindow) {
    ASSERT_TRUE(meter.window->Lock());  // the window's thread busy, e.g. in a reload
    const int64 before = meter.view->frames_shown.load();
    std::thread audio([&] { meter.view->DrawVU(); });
    audio.join();  // returns after a bounded wait
    EXPECT_EQ(meter.view->frames_shown.load(), before);
    ASSERT_TRUE(drawing_lock().TryLock()) << "the skipped frame released the drawing lock";
    drawing_lock().Unlock();

    // A reload waiting for the drawing lock with the window held, while the
    // audio thread draws as fast as it can: neither waits on the other.
    std::atomic<bool> stop{false};
    std::thread player([&] {
        while (!stop.load()) {
            meter.view->DrawVU();
        }
    });
    for (int reload = 0; reload < 20; ++reload) {
        meter.view->SetUpBitmaps(true, true);
    }
    meter.window->Unlock();
    ASSERT_TRUE(robot::WaitFor([&] { return meter.view->frames_shown.load() > before; }));
    stop.store(true);
    player.join();
}

// Frames redo only what changed; the screen and the offscreen frame must
// still hold, frame after frame, what composing the whole frame gives. On
// the manual clock no pulse draws meanwhile.
class RendererFrames : public testing::Test {
protected:
    void SetUp() override {
        platform_clock::UseManualClock(1'000'000);
        reset_addon_state();
        meter.Open();
    }
    void TearDown() override {
        meter.Close();
        platform_clock::UseRealClock();
    }

    robot::Robot robot;
    MeterWindow meter;
};

TEST_F(RendererFrames, AfterEveryRandomFrameTheScreenHoldsTheWholeFrame) {
    play_random_frames(meter, 400, 11, [&](int frame) {
        // Held while both are read, so that nothing draws in between.
        ASSERT_TRUE(meter.window->Lock());
        const std::vector<uint32> whole = whole_frame(meter.view, meter.prefs.get());
        const auto* offscreen = static_cast<const uint32*>(meter.view->offscreen->Bits());
        const bool offscreen_right = std::equal(whole.begin(), whole.end(), offscreen);
        const std::vector<uint32> screen = robot.WindowPixels("METER").pixels;
        meter.window->Unlock();
        ASSERT_TRUE(offscreen_right) << "offscreen, frame " << frame;
        ASSERT_EQ(screen, whole) << "screen, frame " << frame;
    });
}

TEST_F(RendererFrames, AFrameThatWouldNotChangeIsNotComposedButAnUpdateRedrawsAll) {
    relaxed_store(meter.view->left_pos, 0.5f);
    ASSERT_TRUE(draw_frame(meter.view));
    const server::Image shown = robot.WindowPixels("METER");

    // A mark in the offscreen frame, on the needle: composing would cover it.
    ASSERT_TRUE(meter.window->Lock());
    auto* offscreen = static_cast<uint32*>(meter.view->offscreen->Bits());
    offscreen[50 * 300 + 74] = 0xff123456u;
    meter.window->Unlock();
    ASSERT_TRUE(draw_frame(meter.view)) << "the frame counts as shown";
    EXPECT_EQ(offscreen[50 * 300 + 74], 0xff123456u) << "nothing was composed";
    EXPECT_EQ(robot.WindowPixels("METER").pixels, shown.pixels);

    // The window asks its view to draw (as after an expose): all of it again.
    ASSERT_TRUE(meter.window->Lock());
    meter.view->Draw(meter.view->Bounds());
    meter.window->Unlock();
    EXPECT_NE(offscreen[50 * 300 + 74], 0xff123456u);
    EXPECT_EQ(robot.WindowPixels("METER").pixels, shown.pixels);
}

TEST(RendererAlone, AViewNotAttachedDrawsNothing) {
    VUView view(BRect(0, 0, 299, 99));
    view.DrawVU();
    EXPECT_EQ(view.frames_shown.load(), 0);
}

TEST(RendererBuiltIn, TheCoverHidesBothPivotsAndShowsTheNeedlesInItsWindows) {
    reset_addon_state();
    robot::Robot robot;
    MeterWindow meter;
    meter.Open();
    relaxed_store(meter.view->left_pos, 0.5f);
    relaxed_store(meter.view->right_pos, 0.5f);
    ASSERT_TRUE(draw_frame(meter.view));
    server::Image frame = robot.WindowPixels("METER");
    ASSERT_EQ(frame.width, 300);
    for (int pivot : {74, 224}) {
        SCOPED_TRACE(pivot);
        // On the hump, between its top (row 70) and the window's bottom, and
        // at the pivot itself: the cover, untouched by the needle.
        for (int y : {72, 80, 95}) {
            EXPECT_EQ(frame.At(pivot, y), builtin_pixel(CoverBits, pivot, y)) << y;
        }
        // Above the hump, inside the window: the needle darkens the face.
        const rgb_color needle = frame.ColorAt(pivot, 40);
        EXPECT_LT(needle.red, 160);
        EXPECT_EQ(colour_bits(frame.At(pivot + 20, 60)),
                  colour_bits(builtin_pixel(ScaleBits, pivot + 20, 60)))
            << "beside the needle: the face shows through the window";
    }
}

}  // namespace
