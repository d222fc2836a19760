// Windows whose place is off the monitors, on a real X server (1280 x 1024): they open
// moved just enough to lie whole on the nearest monitor, as RandR lists the monitors,
// and are moved so again when the monitors change.
#include "tests/e2e/E2eTest.h"
#include "tests/e2e/support/RandrMonitors.h"

namespace e2e {
namespace {

// What the platform reckons a titled window's decoration takes (its own, drawn on the
// headless screen): a 5-pixel border and a 19-pixel tab above the content.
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

// The screen shrinks while the window is shown, as XWayland's does when the
// desktop's scale goes from 1 to 2 (or a large monitor is swapped for a
// small one): the window comes back onto it, as it would open there, and
// hears of its new place.
TEST_F(PlacementTest, AWindowLeftOffTheMonitorsWhenTheyChangeIsPutBackOnThem) {
    StartSession(false);
    auto window = OpenWindow({"--look", "borderless", "--at", "900,700", "--title", "METER"});
    ASSERT_TRUE(window);
    WaitForGeometry("METER", 900, 700, 300, 100);
    ASSERT_TRUE(shrink_screen(fSession->DisplayName(), 800, 600)) << "the screen kept its size";
    WaitForGeometry("METER", 500, 500, 300, 100);
    EXPECT_TRUE(window->WaitForLine("moved 500 500"));
    WaitForPattern(500, 500, 0, Name());
}

}  // namespace
}  // namespace e2e
