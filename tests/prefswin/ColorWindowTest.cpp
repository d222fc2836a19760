// The needle colour window as the preferences window opens it: one at a
// time, the current needle colour in the picker, every picked colour
// forwarded with int16 components, one COLOR_CLOSED_MSG however it goes
// (its close box, Escape, or with the preferences window).
#include <gtest/gtest.h>

#include "PrefsWindowFixture.h"
#include "interface/Button.h"
#include "interface/ColorControl.h"
#include "prefs/ColorWin.h"
#include "prefs/PrefsMessages.h"

namespace {

using namespace prefswin_test;

class ColorWindow : public PrefsWindowTest {
protected:
    // Clicks "Needle Color" and waits for the colour window.
    ColorWin* OpenColor() {
        size_t before = window->Count(COLOR_SELECT_MSG);
        Click(Appear().color_select_button);
        EXPECT_EQ(window->Count(COLOR_SELECT_MSG), before + 1);
        EXPECT_TRUE(robot.WaitForWindow("Needle Color"));
        return locked(window, [&] { return window->color_window; });
    }
    robot::WindowInfo ColorInfo() { return *robot.FindWindow("Needle Color"); }
};

TEST_F(ColorWindow, OpensAtThePreferencesWindowWithTheNeedleColourAndOnlyOnce) {
    relaxed_store(prefs->needle_red, 255);
    relaxed_store(prefs->needle_green, 128);
    relaxed_store(prefs->needle_blue, 0);
    Open();
    SelectTab(1);
    ColorWin* color = OpenColor();
    ASSERT_NE(color, nullptr);
    locked(color, [&] {
        EXPECT_EQ(uint32(color->color_control->Value()), 0xFF800000u);
        float w = 0, h = 0;
        color->color_control->GetPreferredSize(&w, &h);
        EXPECT_EQ(color->Bounds().Width(), w);
        EXPECT_EQ(color->Bounds().Height(), h);
        EXPECT_EQ(color->color_control->Layout(), B_CELLS_32x8);
        EXPECT_EQ(color->color_control->CellSize(), 5.0f);
        EXPECT_STREQ(color->color_control->Name(), "NeedleColor");
        EXPECT_EQ(color->parent_window, window);
        return 0;
    });
    robot::WindowInfo info = ColorInfo();
    EXPECT_EQ(info.frame.LeftTop(), window->Frame().LeftTop());
    EXPECT_EQ(info.look, B_FLOATING_WINDOW_LOOK);
    EXPECT_TRUE(info.flags & B_NOT_RESIZABLE);

    Click(Appear().color_select_button);
    EXPECT_EQ(window->Count(COLOR_SELECT_MSG), 2u);
    EXPECT_EQ(Shown("Needle Color"), 1u);
    EXPECT_EQ(locked(window, [&] { return window->color_window; }), color);
}

TEST_F(ColorWindow, APickedCellReachesTheRecordAsUnsignedInt16ComponentsAndNothingElseIsForwarded) {
    Open();
    SelectTab(1);
    ColorWin* color = OpenColor();
    ASSERT_NE(color, nullptr);
    // Cell 216 is red 255, green 0, blue 204: a full component must not
    // arrive as -1.
    const int32 cell = 216;
    rgb_color expected = BColorControl::PaletteColor(cell);
    ASSERT_EQ(expected.red, 255);
    // Another code goes to the platform's handling, not to the parent.
    color->PostMessage(four_cc("othr"));
    BRect frame = locked(color, [&] { return color->color_control->CellFrame(cell); });
    robot.Click(on_screen(color->color_control,
                          BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2)));
    ASSERT_TRUE(WaitFor([&] { return window->Count(NEEDLE_COLOR_MSG) >= 1; }));
    Settle();
    BMessage last = window->Received(NEEDLE_COLOR_MSG).back();
    int16 red = 0, green = 0, blue = 0;
    ASSERT_EQ(last.FindInt16("red", &red), B_OK);
    ASSERT_EQ(last.FindInt16("green", &green), B_OK);
    ASSERT_EQ(last.FindInt16("blue", &blue), B_OK);
    EXPECT_EQ(red, 255);
    EXPECT_EQ(green, expected.green);
    EXPECT_EQ(blue, expected.blue);
    EXPECT_EQ(relaxed_load(prefs->needle_red), 255);
    EXPECT_EQ(relaxed_load(prefs->needle_green), expected.green);
    EXPECT_EQ(relaxed_load(prefs->needle_blue), expected.blue);
    EXPECT_EQ(window->Count(four_cc("othr")), 0u);
}

// By its close box or by Escape: one COLOR_CLOSED_MSG, and the button opens a
// new window.
TEST_F(ColorWindow, ClosingItReportsOnceAndTheButtonOpensANewOne) {
    Open();
    SelectTab(1);
    ASSERT_NE(OpenColor(), nullptr);
    for (bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Escape" : "close box");
        robot::WindowInfo first = ColorInfo();
        size_t closed = window->Count(COLOR_CLOSED_MSG);
        if (byEscape) {
            ASSERT_TRUE(WaitFor([&] { return ColorInfo().active; }));
            robot.TypeKey(B_ESCAPE);
        } else {
            server::Server::Get().WindowCloseRequested(first.id);
        }
        ASSERT_TRUE(WaitFor([&] { return !robot.FindWindow("Needle Color"); }));
        ASSERT_TRUE(WaitFor([&] { return window->Count(COLOR_CLOSED_MSG) > closed; }));
        Settle();
        EXPECT_EQ(window->Count(COLOR_CLOSED_MSG), closed + 1);
        EXPECT_EQ(locked(window, [&] { return window->color_window; }), nullptr);

        ASSERT_NE(OpenColor(), nullptr);
        EXPECT_NE(ColorInfo().id, first.id);
    }
    // Escape does not close the preferences window itself.
    robot.Click(centre_of(Appear().color_select_button));
    ASSERT_TRUE(WaitFor([&] { return window->IsActive(); }));
    robot.TypeKey(B_ESCAPE);
    Settle();
    EXPECT_TRUE(robot.FindWindow("Meter Preferences"));
}

TEST_F(ColorWindow, GoesWithThePreferencesWindow) {
    Open();
    SelectTab(1);
    ASSERT_NE(OpenColor(), nullptr);
    ASSERT_TRUE(window->Lock());
    window->Quit();  // from this thread: returns once the window is gone
    window = nullptr;
    EXPECT_FALSE(robot.FindWindow("Needle Color"));
    EXPECT_FALSE(robot.FindWindow("Meter Preferences"));
}

}  // namespace
