// What the headless screen shows: frames drawn outside Draw once Sync
// returns, the server's decoration around titled windows only, and only the
// windows of the current workspace.
#include <gtest/gtest.h>

#include "interface/Bitmap.h"
#include "tests/platform_interface/TestWindows.h"
#include "tests/support/Robot.h"

namespace {

using namespace testing_windows;

rgb_color opaque(rgb_color c) {
    return make_color(c.red, c.green, c.blue, 255);
}

bool same_rgb(rgb_color a, rgb_color b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

class Plain : public BView {
public:
    Plain(BRect frame, rgb_color color) : BView(frame, "plain", B_FOLLOW_ALL, B_WILL_DRAW) {
        SetViewColor(color);
    }
};

TEST(ScreenTest, SyncShowsABitmapDrawnFromAnotherThread) {
    robot::Robot robot;
    auto* window = new BWindow(BRect(20, 20, 319, 119), "METER", B_NO_BORDER_WINDOW_LOOK,
                               B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE);
    auto* view = new Plain(window->Bounds(), B_TRANSPARENT_COLOR);
    window->AddChild(view);
    window->Show();
    ASSERT_TRUE(robot.WaitForWindow("METER"));

    BBitmap frame(BRect(0, 0, 299, 99), B_RGB32);
    auto* bits = static_cast<uint32*>(frame.Bits());
    for (int32 i = 0; i < 300 * 100; ++i) {
        bits[i] = 0xff102030u;
    }
    // The test's thread stands in for the audio thread: lock, draw, Sync.
    ASSERT_TRUE(window->Lock());
    view->DrawBitmapAsync(&frame, BPoint(0, 0));
    view->Sync();
    window->Unlock();
    robot::Image shown = robot.WindowPixels("METER");
    EXPECT_EQ(shown.At(0, 0) & 0xffffff, 0x102030u);
    EXPECT_EQ(shown.At(299, 99) & 0xffffff, 0x102030u);
    quit(window);
}

TEST(ScreenTest, TitledWindowsWearTheTabAndBorderlessOnesNothing) {
    robot::Robot robot;
    auto* titled = new BWindow(BRect(100, 100, 299, 199), "Titled", B_TITLED_WINDOW, 0);
    titled->AddChild(new Plain(titled->Bounds(), make_color(255, 255, 255)));
    auto* bare = new BWindow(BRect(400, 100, 699, 199), "Bare", B_NO_BORDER_WINDOW_LOOK,
                             B_NORMAL_WINDOW_FEEL, 0);
    bare->AddChild(new Plain(bare->Bounds(), make_color(10, 200, 10)));
    auto* elsewhere = new BWindow(BRect(800, 100, 899, 199), "Elsewhere", B_NO_BORDER_WINDOW_LOOK,
                                  B_NORMAL_WINDOW_FEEL, 0, 1u << 3);
    elsewhere->AddChild(new Plain(elsewhere->Bounds(), make_color(200, 10, 10)));
    bare->Show();
    elsewhere->Show();
    titled->Show();  // last shown: active, so its tab is yellow
    ASSERT_TRUE(robot.WaitForWindow("Titled"));
    ASSERT_TRUE(robot::WaitFor([&] {
        robot::Image screen = robot.Screen();
        return same_rgb(screen.ColorAt(450, 150), make_color(10, 200, 10)) &&
               same_rgb(screen.ColorAt(150, 150), make_color(255, 255, 255));
    }));

    robot::Image screen = robot.Screen();
    const rgb_color desktop = opaque(ui_color(B_DESKTOP_COLOR));
    EXPECT_TRUE(same_rgb(screen.ColorAt(140, 100 - 5 - 4), ui_color(B_WINDOW_TAB_COLOR)));
    EXPECT_TRUE(same_rgb(screen.ColorAt(97, 150), ui_color(B_PANEL_BACKGROUND_COLOR)));
    EXPECT_TRUE(same_rgb(screen.ColorAt(399, 150), desktop));  // no border on the bare one
    EXPECT_TRUE(same_rgb(screen.ColorAt(450, 99), desktop));
    EXPECT_TRUE(same_rgb(screen.ColorAt(850, 150), desktop));  // on workspace 3

    robot.SwitchWorkspace(3);
    ASSERT_TRUE(robot::WaitFor(
        [&] { return same_rgb(robot.Screen().ColorAt(850, 150), make_color(200, 10, 10)); }));
    EXPECT_TRUE(same_rgb(robot.Screen().ColorAt(450, 150), desktop));
    for (BWindow* window : {titled, bare, elsewhere}) {
        quit(window);
    }
}

}  // namespace
