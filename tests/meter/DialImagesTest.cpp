// SetUpBitmaps: the built-in images, user image files and their checks, the
// alerts the user sees (answered through the robot), and the white pixels of
// the foreground.
#include <gtest/gtest.h>

#include "drawing/DialImages.h"
#include "tests/meter/MeterFixture.h"

namespace {

using namespace meter_test;

const std::string kBackgroundWidth =
    "The background bitmap width is wrong.  It must be 300 pixels.";
const std::string kBackgroundHeight =
    "The background bitmap height is wrong.  It must be 100 pixels";
const std::string kForegroundBogus =
    "Sorry, can't open the foreground file.  It doesn't contain a readable bitmap.";

class DialImages : public testing::Test {
protected:
    void SetUp() override {
        reset_addon_state();
        watch_alerts();
    }
    void TearDown() override {
        meter.Close();
        set_meter_alert_observer(nullptr);
    }
    // Asks the next pulse for a reload and waits until it is done.
    void ReloadOnPulse(bool front, bool back) {
        relaxed_store(meter.prefs->front_changed, front);
        relaxed_store(meter.prefs->back_changed, back);
    }
    bool ReloadDone() const {
        return !relaxed_load(meter.prefs->front_changed) &&
               !relaxed_load(meter.prefs->back_changed);
    }
    void UseBackground(const std::string& path) {
        meter.prefs->SetBackBitmapName(path.c_str());
        relaxed_store(meter.prefs->default_back, false);
    }
    void UseForeground(const std::string& path) {
        meter.prefs->SetFrontBitmapName(path.c_str());
        relaxed_store(meter.prefs->default_front, false);
    }

    robot::Robot robot;
    MeterWindow meter;
};

TEST_F(DialImages, BothDefaultsOpenNoFileAndEndWithWhiteTransparent) {
    // Entries that name unreadable files: were they opened, alerts would say so.
    meter.prefs->SetBackBitmapName((meter.dir / "no-back.png").c_str());
    meter.prefs->SetFrontBitmapName((meter.dir / "no-front.png").c_str());
    relaxed_store(meter.prefs->white_transparent, false);
    meter.Open();
    ASSERT_TRUE(meter.window->Lock());
    meter.view->SetUpBitmaps(true, true);  // a later reload: alerts are no longer silent
    EXPECT_TRUE(seen_alerts().empty());
    EXPECT_TRUE(relaxed_load(meter.prefs->white_transparent));
    EXPECT_EQ(word_at(meter.view->back_bitmap, 74, 30), builtin_pixel(ScaleBits, 74, 30));
    EXPECT_EQ(word_at(meter.view->front_bitmap, 5, 5), builtin_pixel(CoverBits, 5, 5));
    EXPECT_EQ(word_at(meter.view->front_bitmap, 74, 30), B_TRANSPARENT_MAGIC_RGBA32);
    meter.window->Unlock();
}

TEST_F(DialImages, AWrongSizedBackgroundGivesOneAlertAndTheBuiltInFace) {
    struct Case {
        int width, height;
        std::string text;
    };
    const Case cases[] = {{301, 100, kBackgroundWidth}, {300, 101, kBackgroundHeight}};
    meter.Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        forget_alerts();
        const std::string path = meter.dir / ("back" + std::to_string(c.width) + ".png");
        write_png(path, c.width, c.height, [](int, int) { return 0xff102030u; });
        UseBackground(path);
        ReloadOnPulse(false, true);
        ASSERT_TRUE(answer_alert(robot, "ERR"));
        ASSERT_TRUE(robot::WaitFor([&] { return ReloadDone(); }));
        EXPECT_EQ(seen_alerts(), (std::vector<SeenAlert>{{"ERR", c.text, B_INFO_ALERT}}));
        EXPECT_FALSE(relaxed_load(meter.prefs->default_back));
        ASSERT_TRUE(meter.window->Lock());
        EXPECT_EQ(word_at(meter.view->back_bitmap, 74, 30), builtin_pixel(ScaleBits, 74, 30));
        meter.window->Unlock();
        // The built-in face is what the screen shows.
        ASSERT_TRUE(draw_frame(meter.view));
        EXPECT_EQ(robot.WindowPixels("METER").At(20, 20) & 0xffffff, 0xffffffu);
    }
}

TEST_F(DialImages, AMissingForegroundIsSilentAtStartUpAndReportedLater) {
    UseForeground(meter.dir / "missing.png");
    relaxed_store(meter.prefs->white_transparent, false);
    meter.Open();
    EXPECT_TRUE(seen_alerts().empty());
    EXPECT_TRUE(relaxed_load(meter.prefs->white_transparent)) << "the built-in cover took over";

    ReloadOnPulse(true, false);
    ASSERT_TRUE(answer_alert(robot, "BogusFile"));
    ASSERT_TRUE(robot::WaitFor([&] { return ReloadDone(); }));
    EXPECT_EQ(seen_alerts(),
              (std::vector<SeenAlert>{{"BogusFile", kForegroundBogus, B_INFO_ALERT}}));
    EXPECT_FALSE(relaxed_load(meter.prefs->default_front));
}

// A user cover: pure white with any alpha, near white, and a half-transparent
// red pixel.
uint32 user_cover(int x, int y) {
    if (y == 0 && x == 0)
        return 0x07ffffff;  // pure white, alpha 7
    if (y == 0 && x == 1)
        return 0xfffeffff;  // red 254
    if (y == 0 && x == 2)
        return 0xffffffff;  // pure white, opaque
    if (y == 50 && x == 20)
        return 0x80ff0000;  // red at alpha 128
    return 0x00000000;      // fully transparent black
}

TEST_F(DialImages, OnlyPureWhiteBecomesTheMarkerWhateverItsAlpha) {
    const std::string path = meter.dir / "cover.png";
    write_png(path, 300, 100, user_cover);
    UseForeground(path);
    relaxed_store(meter.prefs->white_transparent, true);
    meter.Open();
    EXPECT_TRUE(seen_alerts().empty());
    ASSERT_TRUE(meter.window->Lock());
    const BBitmap* front = meter.view->front_bitmap;
    EXPECT_EQ(word_at(front, 0, 0), B_TRANSPARENT_MAGIC_RGBA32);
    EXPECT_EQ(word_at(front, 1, 0), 0xfffeffffu);
    EXPECT_EQ(word_at(front, 2, 0), B_TRANSPARENT_MAGIC_RGBA32);
    meter.window->Unlock();
}

TEST_F(DialImages, AUserForegroundWithoutWhiteAsTransparentKeepsItsPixelsAndAlpha) {
    const std::string path = meter.dir / "cover.png";
    write_png(path, 300, 100, user_cover);
    UseForeground(path);
    relaxed_store(meter.prefs->white_transparent, false);
    meter.Open();
    ASSERT_TRUE(meter.window->Lock());
    const BBitmap* front = meter.view->front_bitmap;
    EXPECT_EQ(word_at(front, 0, 0), 0x07ffffffu);
    EXPECT_EQ(word_at(front, 2, 0), 0xffffffffu);
    EXPECT_FALSE(relaxed_load(meter.prefs->white_transparent));
    meter.window->Unlock();

    ASSERT_TRUE(draw_frame(meter.view));
    server::Image frame = robot.WindowPixels("METER");
    EXPECT_EQ(frame.At(30, 30) & 0xffffff, builtin_pixel(ScaleBits, 30, 30) & 0xffffff)
        << "alpha 0 shows the face";
    EXPECT_EQ(frame.At(2, 0) & 0xffffff, 0xffffffu);
    const rgb_color mixed = frame.ColorAt(20, 50);  // red at 128 over the white face
    EXPECT_EQ(mixed.red, 255);
    EXPECT_NEAR(mixed.green, 127, 1);
}

// Saved coordinates so far out that floats cannot hold the window's edges
// 299 and 99 pixels apart (only a damaged settings file has them): the view
// and its frame keep the dial's size, so the needles land inside the frame.
TEST_F(DialImages, AMeterRestoredFarOutComposesInsideItsFrame) {
    relaxed_store(meter.prefs->window_left, -1e9f);
    relaxed_store(meter.prefs->window_top, 3e9f);
    meter.Open(false);
    ASSERT_NE(meter.view, nullptr);
    EXPECT_EQ(meter.view->Bounds(), BRect(0, 0, 299, 99));
    ASSERT_NE(meter.view->offscreen, nullptr);
    EXPECT_EQ(meter.view->offscreen->Bounds(), BRect(0, 0, 299, 99));
    relaxed_store(meter.view->left_pos, 1.0f);
    EXPECT_TRUE(draw_frame(meter.view));
}

}  // namespace

namespace {

void report_nowhere(const char*, const char*, alert_type) {}

// The first setup with an offscreen frame that got no pixel memory (here:
// bounds no bitmap can have pixels for): the frame counts as not created, so
// no drawing view is left without an owner and the user is told.
TEST(DialImagesAlone, AnOffscreenFrameWithoutPixelsCountsAsNotCreated) {
    meter_test::reset_addon_state();
    meter_test::watch_alerts();
    set_meter_alert_reporter(report_nowhere);  // no alert window: nobody answers it
    {
        VUView view(BRect(0, 0, -1, -1));
        view.SetUpBitmaps(true, true);
        EXPECT_EQ(view.offscreen, nullptr);
        EXPECT_EQ(view.offscreen_view, nullptr);
        EXPECT_EQ(
            meter_test::seen_alerts(),
            (std::vector<meter_test::SeenAlert>{
                {"", "The VU Meter is unable to allocate the memory it needs.", B_INFO_ALERT}}));
    }
    set_meter_alert_reporter(nullptr);
    set_meter_alert_observer(nullptr);
}

}  // namespace
