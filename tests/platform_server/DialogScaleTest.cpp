// Windows drawn at a scale fit the screen they open on. On a headless screen
// of 1280x720, a dialog that at the dialog scale would be taller than the
// screen (the preferences window, 270x384 units, at 3 or 4) opens at the
// largest quarter step at which it fits, its size taken when it is first
// shown (it lays itself out after it is made), drawn at that step, and the
// button at its bottom takes a click; one that fits keeps the scale, one that
// fits at none opens at 1, and the borderless meter keeps the scale it was
// given. Which monitor and which step, on screens of two monitors, from the
// placement's own function.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <string>

#include "app/Message.h"
#include "interface/Button.h"
#include "interface/Window.h"
#include "server/Driver.h"
#include "server/ScreenPlacement.h"
#include "server/Server.h"
#include "tests/support/Robot.h"

namespace {

// Before anything starts the window server, which reads it once.
const bool kSmallScreen = setenv("VU_SCREEN", "1280x720", 1) == 0;

constexpr uint32 kPressed = four_cc("prss");

class DialogWindow : public BWindow {
public:
    DialogWindow(BRect frame, const char* title, window_look look, std::atomic<int>* clicks)
        : BWindow(frame, title, look, B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE, B_CURRENT_WORKSPACE),
          fClicks(clicks) {}
    void MessageReceived(BMessage* message) override {
        if (message->what == kPressed) {
            fClicks->fetch_add(1);
            return;
        }
        BWindow::MessageReceived(message);
    }

private:
    std::atomic<int>* fClicks;
};

TEST(DialogScale, AWindowTooLargeForTheScreenAtTheDialogScaleOpensAtTheLargestStepThatFits) {
    ASSERT_TRUE(kSmallScreen);
    robot::Robot robot;
    ASSERT_EQ(server::Server::Get().ScreenFrame(), BRect(0, 0, 1279, 719));
    struct Case {
        const char* title;
        window_look look;
        float width, height;  // in units, set after the window is made
        float dialogScale, borderlessScale;
        float opensAt;
    };
    const Case cases[] = {
        // 384 x 2 = 768 lines would not fit 720, with the tab and frame
        // 1.75 does.
        {"Preferences at 3", B_TITLED_WINDOW_LOOK, 270, 384, 3, 1, 1.75f},
        {"Preferences at 4", B_TITLED_WINDOW_LOOK, 270, 384, 4, 1, 1.75f},
        {"Preferences at 1.5", B_TITLED_WINDOW_LOOK, 270, 384, 1.5f, 1, 1.5f},
        {"Larger than the screen", B_TITLED_WINDOW_LOOK, 2000, 1000, 2, 1, 1},
        // 1600 x 800 pixels, more than the screen: the user's own choice.
        {"METER", B_NO_BORDER_WINDOW_LOOK, 400, 200, 1, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        server::Server::Get().SetDialogScale(c.dialogScale);
        server::Server::Get().SetBorderlessScale(c.borderlessScale);
        std::atomic<int> clicks{0};
        // Made small and laid out afterwards, as the preferences window is.
        auto* window = new DialogWindow(BRect(20, 40, 119, 139), c.title, c.look, &clicks);
        ASSERT_TRUE(window->Lock());
        window->ResizeTo(c.width - 1, c.height - 1);
        auto* button = new BButton(BRect(10, c.height - 40, 110, c.height - 10), "bottom", "Bottom",
                                   new BMessage(kPressed));
        window->AddChild(button);
        window->Unlock();
        window->Show();

        const std::optional<server::WindowInfo> info = robot.WaitForWindow(c.title);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->scale, c.opensAt);
        ASSERT_TRUE(window->Lock());
        EXPECT_EQ(window->Scale(), c.opensAt);
        const BRect bottom = button->ConvertToScreen(button->Bounds());
        window->Unlock();
        // Drawn at that step: its pixels are that many times its units.
        server::Image pixels;
        EXPECT_TRUE(robot::WaitFor([&] {
            pixels = robot.WindowPixels(c.title);
            return pixels.height ==
                   server::WindowDescription::pixels_for(int32(c.height), c.opensAt);
        })) << pixels.width
            << "x" << pixels.height;
        EXPECT_EQ(pixels.width, server::WindowDescription::pixels_for(int32(c.width), c.opensAt));
        if (c.look != B_NO_BORDER_WINDOW_LOOK && c.height * c.opensAt <= 720) {
            // Every control is on the screen: the bottom one takes a click.
            const BPoint middle((bottom.left + bottom.right) / 2, (bottom.top + bottom.bottom) / 2);
            EXPECT_LT(bottom.bottom, 720);
            robot.Click(middle);
            EXPECT_TRUE(robot::WaitFor([&] { return clicks.load() == 1; }));
        }
        if (window->Lock()) {
            window->Quit();
        }
    }
    server::Server::Get().SetDialogScale(1);
    server::Server::Get().SetBorderlessScale(1);
}

TEST(DialogScale, TheStepIsTheLargestAtWhichTheWindowFitsTheMonitorItOpensOn) {
    // A small monitor at the left and a large one beside it; in one case a
    // panel of 100 lines lies along the top of the large one.
    const BRect small(0, 0, 799, 599);
    const BRect large(800, 0, 2799, 1599);
    struct Case {
        const char* what;
        BRect frame;  // units, from its top-left corner on the screen
        float scale;
        std::vector<BRect> areas;
        float fits;
    };
    const Case cases[] = {
        {"on the small one", BRect(20, 40, 289, 423), 3, {small, large}, 1.25f},
        {"on the large one", BRect(820, 40, 1089, 423), 3, {small, large}, 3},
        {"on the large one below a panel",
         BRect(820, 140, 1089, 523),
         4,
         {small, BRect(800, 100, 2799, 1599)},
         3.75f},
        {"mostly on the large one", BRect(700, 40, 969, 423), 2, {small, large}, 2},
        {"fitting as it is", BRect(20, 40, 289, 423), 1.25f, {small, large}, 1.25f},
        {"no monitor known", BRect(20, 40, 289, 423), 3, {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server::WindowDescription description;
        description.look = B_TITLED_WINDOW_LOOK;
        description.frame = c.frame;
        description.scale = c.scale;
        EXPECT_EQ(server::fitting_scale(description, c.areas), c.fits);
    }
}

}  // namespace
