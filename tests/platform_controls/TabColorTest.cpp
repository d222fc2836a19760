// The tab view switching its tabs' views, and the colour control picking a
// cell, as a user clicks them.
#include <gtest/gtest.h>

#include <atomic>

#include "interface/ColorControl.h"
#include "interface/TabView.h"
#include "tests/platform_controls/ControlWindow.h"

namespace {

using namespace controls_test;
using robot::WaitFor;

// The code the picker's message carries. The test counts only messages with this code.
constexpr uint32 kColor = four_cc("ncsl");

// A tab's view that, like the preferences' tabs, re-applies its own stored
// size whenever it is attached, and counts its attachments.
class SizedTab : public BView {
public:
    // The 10 by 10 frame is a placeholder: a view that ends up 280 by 200 can only have got that
    // from the stored size.
    SizedTab(const char* name, float width, float height)
        : BView(BRect(0, 0, 10, 10), name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW),
          fWidth(width),
          fHeight(height) {}
    void AttachedToWindow() override {
        // Runs on the window's thread, hence the atomic. The count rises before the resize, so a
        // test that has waited for the count must still take the window's lock before it reads the
        // frame.
        attached.fetch_add(1);
        ResizeTo(fWidth, fHeight);
    }
    void DetachedFromWindow() override { detached.fetch_add(1); }
    void GetPreferredSize(float* width, float* height) override {
        *width = fWidth;
        *height = fHeight;
    }
    void Store(float width, float height) {
        fWidth = width;
        fHeight = height;
        ResizeTo(width, height);
    }
    std::atomic<int32> attached = 0;
    std::atomic<int32> detached = 0;

private:
    float fWidth;
    float fHeight;
};

TEST(TabViewTest, SwitchingTabsDetachesAndReattachesWithTheStoredSize) {
    robot::Robot robot;
    auto* window = new ControlWindow("Tabs");
    auto* tabs = new BTabView(BRect(5, 5, 300, 250), "tab_view");
    auto* perf = new SizedTab("perf", 120, 90);
    auto* appear = new SizedTab("appear", 200, 60);
    tabs->AddTab(perf);
    tabs->TabAt(0)->SetLabel("Performance");
    tabs->AddTab(appear);
    tabs->TabAt(1)->SetLabel("Appearance");
    float width = 0;
    float height = 0;
    // The tab view is in no window yet, so this measures from what the tabs report: the widest is
    // 200 (of 120 and 200), the tallest 90 (of 90 and 60).
    tabs->GetPreferredSize(&width, &height);
    EXPECT_GE(width, 200);
    EXPECT_EQ(height, 90) << "the tabs' views' height, without the tab row";
    perf->Store(280, 200);
    appear->Store(280, 200);
    window->background->AddChild(tabs);
    show(window);
    EXPECT_EQ(perf->attached.load(), 1);
    EXPECT_EQ(appear->attached.load(), 0) << "only the selected tab's view is in the window";

    // Clicks the middle of the tab's width, 8 pixels below its top. The frame is read again for
    // each click, in the tab view's own coordinates.
    auto click_tab = [&](int32 index) {
        BRect frame = locked(window, [&] { return tabs->TabFrame(index); });
        robot.Click(on_screen(tabs, BPoint(frame.left + frame.Width() / 2, frame.top + 8)));
    };
    click_tab(1);
    ASSERT_TRUE(WaitFor([&] { return appear->attached.load() == 1; }));
    // Read without waiting: this holds because the old tab's view is detached before the new one
    // is attached.
    EXPECT_EQ(perf->detached.load(), 1);
    // The lambda returns 0 because locked() keeps the result in a variable, which a void call
    // could not fill.
    locked(window, [&] {
        EXPECT_EQ(tabs->Selection(), 1);
        EXPECT_EQ(perf->Window(), nullptr);
        EXPECT_EQ(appear->Parent(), tabs->ContainerView());
        EXPECT_EQ(appear->Frame(), BRect(0, 0, 280, 200));
        return 0;
    });
    click_tab(0);
    ASSERT_TRUE(WaitFor([&] { return perf->attached.load() == 2; }));
    locked(window, [&] {
        EXPECT_EQ(tabs->Selection(), 0);
        EXPECT_EQ(perf->Frame(), BRect(0, 0, 280, 200));
        EXPECT_EQ(appear->Window(), nullptr);
        return 0;
    });
    quit(window);
}

TEST(ColorControlTest, PickingACellReportsThatCellsColour) {
    robot::Robot robot;
    auto* window = new ControlWindow("Colour", BRect(100, 100, 499, 199));
    auto* picker =
        new BColorControl(BPoint(0, 0), B_CELLS_32x8, 5.0f, "NeedleColor", new BMessage(kColor));
    // 255, 128, 0 become the bytes ff, 80, 00 from the top down. The alpha 17 would be 0x11 in the
    // lowest byte, which stays 0.
    picker->SetValue(make_color(255, 128, 0, 17));
    EXPECT_EQ(uint32(picker->Value()), 0xff800000u) << "the alpha byte is dropped";
    window->background->AddChild(picker);
    show(window);

    struct Case {
        int32 cell;
    };
    // Cells 0 and 255 are the first and last of the 32 x 8 = 256; the third is 32 + 180 + 2 = 214.
    // Cell 255 must stay last, as the ramp check below relies on its green.
    for (Case c : {Case{0}, Case{31}, Case{32 + 5 * 36 + 2}, Case{255}}) {
        BRect cell = locked(window, [&] { return picker->CellFrame(c.cell); });
        // Taken before the click, so the wait below is for this click's own message and not an
        // earlier one.
        size_t before = window->Count(kColor);
        robot.Click(on_screen(picker, BPoint(cell.left + 2, cell.top + 2)));
        ASSERT_TRUE(WaitFor([&] { return window->Count(kColor) == before + 1; })) << c.cell;
        rgb_color expected = BColorControl::PaletteColor(c.cell);
        rgb_color shown = locked(window, [&] { return picker->ValueAsColor(); });
        EXPECT_EQ(shown.red, expected.red);
        EXPECT_EQ(shown.green, expected.green);
        EXPECT_EQ(shown.blue, expected.blue);
        // The value is sent as a signed int32 and is negative when red is 128 or more, so both
        // sides are compared as uint32.
        EXPECT_EQ(uint32(window->SentMessages().back().value), (uint32(expected.red) << 24) |
                                                                   (uint32(expected.green) << 16) |
                                                                   (uint32(expected.blue) << 8));
    }

    // Dragging along the red ramp changes only red, a message per change.
    BRect ramp = locked(window, [&] { return picker->RampFrame(0); });
    size_t before = window->Count(kColor);
    robot.Press(on_screen(picker, BPoint(ramp.left, ramp.top + 3)));
    robot.MoveTo(on_screen(picker, BPoint(ramp.right, ramp.top + 3)));
    robot.Release();
    // Two changes: the press at the left end sets a low red, the move to the right end raises it
    // to 255.
    ASSERT_TRUE(WaitFor([&] { return window->Count(kColor) == before + 2; }));
    rgb_color last = locked(window, [&] { return picker->ValueAsColor(); });
    EXPECT_EQ(last.red, 255);
    EXPECT_EQ(last.green, BColorControl::PaletteColor(255).green);  // kept from the last cell
    quit(window);
}

}  // namespace
