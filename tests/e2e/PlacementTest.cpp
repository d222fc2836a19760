// Windows whose place is off the monitors, on a real X server (1280 x 1024): they open
// moved just enough to lie whole on the nearest monitor, as RandR lists the monitors;
// and vuplay's meter and preferences window, saved off the screen, open on it while the
// settings file keeps the saved places.
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "prefs/SettingsCodec.h"
#include "tests/e2e/E2eTest.h"
#include "tests/e2e/support/RandrMonitors.h"

namespace e2e {
namespace {

// The headless screen's decoration estimate that the platform keeps titled windows
// clear of: a 5-pixel border and a 19-pixel tab above the content.
constexpr int kBorder = 5;
constexpr int kTab = 19;

class PlacementTest : public E2eTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PlacementTest, AWindowOffTheScreenOpensJustInsideTheNearestEdge) {
    StartSession(GetParam());
    auto below = OpenWindow({"--look", "borderless", "--at", "5000,4000", "--title", "METER"});
    ASSERT_TRUE(below);
    WaitForGeometry("METER", 1280 - 300, 1024 - 100, 300, 100);
    WaitForPattern(980, 924, 0, Name() + "-meter");
    // A titled window opens with its tab on the screen too.
    auto above = OpenWindow({"--look", "titled", "--at", "-400,-300", "--title", "Titled"});
    ASSERT_TRUE(above);
    WaitForGeometry("Titled", kBorder, kBorder + kTab, 300, 100);
}

INSTANTIATE_TEST_SUITE_P(Managed, PlacementTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Openbox" : "NoWm"; });

// Two monitors that leave part of the screen unseen, as after a larger display went:
// 800 x 600 at the top left and 480 x 1024 beside it.
TEST_F(PlacementTest, RandrMonitorsDecideWhatIsOffTheScreen) {
    StartSession(false);
    RandrMonitors monitors(fSession->DisplayName(), {{0, 0, 800, 600}, {800, 0, 480, 1024}});
    ASSERT_TRUE(monitors.Set()) << "the X server took no RandR monitors";
    // Below the first monitor, on the screen but on no monitor: moved up onto it.
    auto unseen = OpenWindow({"--look", "borderless", "--at", "100,800", "--title", "Unseen"});
    ASSERT_TRUE(unseen);
    WaitForGeometry("Unseen", 100, 500, 300, 100);
    // Across both, shown whole: left where it is.
    auto across = OpenWindow({"--look", "borderless", "--at", "700,100", "--title", "Across"});
    ASSERT_TRUE(across);
    WaitForGeometry("Across", 700, 100, 300, 100);
}

class VuplayPlacementTest : public E2eTest {
protected:
    void SetUp() override {
        StartSession(true);
        if (IsSkipped()) {
            return;
        }
        char scratch[] = "/tmp/vu-e2e-placement-XXXXXX";
        ASSERT_TRUE(mkdtemp(scratch));
        fDir = scratch;
    }
    void TearDown() override {
        if (!fDir.empty()) {
            std::filesystem::remove_all(fDir);
        }
    }

    std::string fDir;
};

TEST_F(VuplayPlacementTest, SavedPlacesOffTheScreenOpenOnItAndStaySaved) {
    const std::string settings = fDir + "/vis_VU Meter Preferences";
    SettingsRecord record;
    record.window_left = 3000;
    record.window_top = 2000;
    record.prefs_left = -900;
    record.prefs_top = 4000;
    std::ofstream(settings, std::ios::binary) << EncodeSettings(record);

    auto vuplay = fSession->Launch(
        {VUPLAY_PROGRAM, "--demo", "--no-audio", "--prefs", "--settings-dir", fDir});
    ASSERT_TRUE(vuplay);
    EXPECT_TRUE(WaitForGeometry("METER", 980, 924, 300, 100));
    std::optional<Geometry> prefs;
    EXPECT_TRUE(wait_until([&] {
        prefs = fSession->WindowGeometry("Meter Preferences");
        return prefs && prefs->width > 1;
    })) << "no preferences window";
    if (prefs) {
        EXPECT_EQ(prefs->x, kBorder);
        EXPECT_EQ(prefs->y + prefs->height + kBorder, 1024) << "its bottom edge on the screen's";
    }
    fSession->Screenshot(Name());

    kill(vuplay->Pid(), SIGTERM);
    EXPECT_EQ(vuplay->WaitExit(15000), 0);
    RunResult shown = run({VUTOOL_PROGRAM, "settings", settings});
    for (const char* line : {"\nwindow_left 3000\n", "\nwindow_top 2000\n", "\nprefs_left -900\n",
                             "\nprefs_top 4000\n"}) {
        EXPECT_NE(("\n" + shown.out).find(line), std::string::npos) << line << shown.out;
    }
}

}  // namespace
}  // namespace e2e
