// The keyboard follows the user's click from one of vuplay's windows to
// another: with the preferences window focused, a click on the meter gives
// the meter the keys, so its shortcuts work; with openbox (which, as set up
// here, gives no focus on a click itself), twm and no window manager.
#include <stdlib.h>

#include <filesystem>

#include "tests/e2e/E2eTest.h"

namespace e2e {
namespace {

// kGone: openbox quits while vuplay runs, leaving its check property naming
// a window that is gone: nobody gives focus but the program itself.
enum class Manager { kNone, kOpenbox, kTwm, kGone };

class FocusTest : public E2eTest, public ::testing::WithParamInterface<Manager> {
protected:
    void SetUp() override {
        const Manager manager = GetParam();
        StartSession(manager == Manager::kOpenbox || manager == Manager::kGone,
                     manager == Manager::kTwm);
        if (IsSkipped()) {
            return;
        }

        char scratch[] = "/tmp/vu-e2e-focus-XXXXXX";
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

TEST_P(FocusTest, AClickOnTheMeterGivesItTheKeysFromThePreferencesWindow) {
    auto vuplay = fSession->Launch(
        {VUPLAY_PROGRAM, "--demo", "--no-audio", "--settings-dir", fDir, "--prefs"});
    ASSERT_TRUE(vuplay);
    ASSERT_TRUE(WaitForGeometry("METER", 50, 50, 300, 100));
    ASSERT_TRUE(wait_until([&] {
        auto prefs = fSession->WindowGeometry("Meter Preferences");
        return prefs && prefs->viewable;
    })) << "no preferences window";
    if (GetParam() == Manager::kGone) {
        fSession->StopWindowManager();
        ASSERT_TRUE(wait_until([&] {
            auto prefs = fSession->WindowGeometry("Meter Preferences");
            return prefs && prefs->viewable;
        })) << "the preferences window went with the window manager";
    }
    // The preferences window takes the keys from a click, as the meter then does.
    std::optional<Geometry> prefs = fSession->WindowGeometry("Meter Preferences");
    ASSERT_TRUE(prefs);
    Tool({"xdotool", "mousemove", std::to_string(prefs->x + prefs->width - 10),
          std::to_string(prefs->y + prefs->height - 10), "click", "1"});
    ASSERT_TRUE(WaitForFocus("Meter Preferences"));
    Tool({"xdotool", "mousemove", "80", "70", "click", "1"});
    ASSERT_TRUE(WaitForFocus("METER"));
    // Its Close shortcut ends vuplay.
    Tool({"xdotool", "key", "ctrl+x"});
    EXPECT_EQ(vuplay->WaitExit(15000), 0);
}

INSTANTIATE_TEST_SUITE_P(Managed, FocusTest,
                         ::testing::Values(Manager::kNone, Manager::kOpenbox, Manager::kTwm,
                                           Manager::kGone),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Manager::kOpenbox:
                                     return "Openbox";
                                 case Manager::kTwm:
                                     return "Twm";
                                 case Manager::kGone:
                                     return "WmGone";
                                 default:
                                     return "NoWm";
                             }
                         });

}  // namespace
}  // namespace e2e
