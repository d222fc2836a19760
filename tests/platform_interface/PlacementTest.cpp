// Where windows open: one whose place is partly or wholly off the monitors
// (a saved place from a monitor since unplugged) moves just enough to lie whole
// on the nearest monitor, its decoration included; it hears of no move.
#include <gtest/gtest.h>

#include "server/ScreenPlacement.h"
#include "server/Server.h"
#include "tests/platform_interface/TestWindows.h"
#include "tests/support/Robot.h"

namespace {

using namespace testing_windows;
using server::offset_onto_monitors;

struct PlacementCase {
    const char* name;
    BRect window;
    std::vector<BRect> monitors;
    BPoint offset;
};

// One 1920 x 1080 monitor, or a smaller one at the left with a taller one beside
// it (the space below the small one shows nothing).
const BRect kFull(0, 0, 1919, 1079);
const BRect kSmall(0, 0, 799, 599);
const BRect kTall(800, 0, 1279, 1023);

class OffsetOntoMonitors : public testing::TestWithParam<PlacementCase> {};

TEST_P(OffsetOntoMonitors, MovesJustEnoughOntoTheNearestMonitor) {
    const PlacementCase& c = GetParam();
    EXPECT_EQ(offset_onto_monitors(c.window, c.monitors), c.offset);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OffsetOntoMonitors,
    testing::Values(
        PlacementCase{"Inside", BRect(50, 50, 349, 149), {kFull}, BPoint(0, 0)},
        PlacementCase{"OnTheEdges", BRect(1620, 980, 1919, 1079), {kFull}, BPoint(0, 0)},
        PlacementCase{
            "FarBeyondTheCorner", BRect(5000, 3000, 5299, 3099), {kFull}, BPoint(-3380, -2020)},
        PlacementCase{"PartlyOffTheLeft", BRect(-40, 200, 259, 299), {kFull}, BPoint(40, 0)},
        PlacementCase{"LargerThanTheMonitorKeepsItsLeftTop",
                      BRect(-100, -50, 2099, 1199),
                      {kFull},
                      BPoint(100, 50)},
        PlacementCase{"AcrossTwoMonitorsShownWhole",
                      BRect(700, 100, 999, 199),
                      {kSmall, kTall},
                      BPoint(0, 0)},
        PlacementCase{"OnTheScreenButOnNoMonitor",
                      BRect(100, 800, 399, 899),
                      {kSmall, kTall},
                      BPoint(0, -300)},
        PlacementCase{"HalfOnEachGoesWhereMoreShows",
                      BRect(650, 550, 949, 649),
                      {kSmall, kTall},
                      BPoint(150, 0)},
        PlacementCase{"NoMonitorsKnown", BRect(5000, 0, 5299, 99), {}, BPoint(0, 0)}),
    [](const auto& info) { return std::string(info.param.name); });

// On the headless screen (one monitor): the window opens inside it, Frame()
// says where, and no FrameMoved comes of it; a titled window keeps its tab on
// the screen.
TEST(WindowPlacement, AWindowOffTheScreenOpensOnItWithoutHearingOfAMove) {
    robot::Robot robot;
    const BRect screen = server::Server::Get().ScreenFrame();
    struct Case {
        const char* title;
        window_look look;
        BRect frame;
        BPoint opensAt;
    };
    const Case cases[] = {
        {"Bare", B_NO_BORDER_WINDOW_LOOK, BRect(5000, 3000, 5299, 3099),
         BPoint(screen.right - 299, screen.bottom - 99)},
        {"Titled", B_TITLED_WINDOW_LOOK, BRect(-600, -600, -301, -501), BPoint(5, 5 + 19)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Log log;
        auto* window = new LoggingWindow(c.frame, c.title, &log, c.look);
        window->Show();
        auto info = robot.WaitForWindow(c.title);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->frame, c.frame.OffsetToCopy(c.opensAt));
        ASSERT_TRUE(window->Lock());
        EXPECT_EQ(window->Frame(), info->frame);
        window->Unlock();
        // Anything the server posted about it has been handled by now.
        window->PostMessage(four_cc("ping"));
        ASSERT_TRUE(
            robot::WaitFor([&] { return log.Has("message " + std::to_string(four_cc("ping"))); }));
        EXPECT_EQ(log.Count("window moved"), 0u);
        quit(window);
    }
}

}  // namespace
