// The preferences window drawn at a scale, as vuplay --scale S draws it: its
// pixels are S times its frame, and on every tab each label fits its
// control: a button's and a tab's text stays clear of its border, a check
// box's and a caption's ends inside it. Read from the window's own pixels.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/prefswin/PrefsWindowFixture.h"

namespace prefswin_test {
namespace {

// A pixel dark enough to be text (the labels are black, the faces and
// bevels light but for the borders the checks leave out).
bool ink(const server::Image& shot, int x, int y) {
    const rgb_color c = shot.ColorAt(x, y);
    return c.red * 299 + c.green * 587 + c.blue * 114 < 110 * 1000;
}

// Ink in the columns [from, to) of rows [top, bottom).
int ink_in(const server::Image& shot, int from, int to, int top, int bottom) {
    int found = 0;
    for (int y = std::max(0, top); y < std::min(shot.height, bottom); ++y) {
        for (int x = std::max(0, from); x < std::min(shot.width, to); ++x) {
            found += ink(shot, x, y);
        }
    }
    return found;
}

struct PixelBox {
    int left, top, right, bottom;  // edges included
};

class ScaledPrefsWindow : public PrefsWindowTest, public testing::WithParamInterface<float> {
protected:
    void SetUp() override {
        server::Server::Get().SetDialogScale(GetParam());
        PrefsWindowTest::SetUp();
    }
    void TearDown() override {
        PrefsWindowTest::TearDown();
        server::Server::Get().SetDialogScale(1);
    }

    // The view's rectangle `rect` in the window's pixels.
    PixelBox Pixels(BView* view, BRect rect) {
        const float scale = GetParam();
        return locked(window, [&] {
            const BPoint at = view->ConvertToScreen(rect.LeftTop()) - window->Frame().LeftTop();
            return PixelBox{int(at.x), int(at.y), int(at.x + (rect.Width() + 1) * scale) - 1,
                            int(at.y + (rect.Height() + 1) * scale) - 1};
        });
    }

    // A label centred between borders: the two units inside each border
    // hold no text, on the rows clear of the top and bottom bevels.
    void ExpectClearOfTheBorder(const server::Image& shot, const PixelBox& box,
                                const std::string& what) {
        const int s = int(GetParam() + 0.5f);
        const int top = box.top + 3 * s, bottom = box.bottom - 3 * s + 1;
        EXPECT_EQ(ink_in(shot, box.left + 2 * s, box.left + 4 * s, top, bottom), 0)
            << what << ": its text reaches the left border";
        EXPECT_EQ(ink_in(shot, box.right - 4 * s + 1, box.right - 2 * s + 1, top, bottom), 0)
            << what << ": its text reaches the right border";
    }

    // A label from the left: its last unit holds no text.
    void ExpectEndsInside(const server::Image& shot, const PixelBox& box, const std::string& what) {
        const int s = int(GetParam() + 0.5f);
        EXPECT_EQ(ink_in(shot, box.right - s + 1, box.right + 1, box.top, box.bottom + 1), 0)
            << what << ": its text runs past its right edge";
    }

    void CheckLabels(BView* view, const server::Image& shot) {
        const std::string name = view->Name() ? view->Name() : "";
        if (dynamic_cast<BButton*>(view)) {
            ExpectClearOfTheBorder(shot, Pixels(view, view->Bounds()), name);
        } else if (dynamic_cast<BCheckBox*>(view) || dynamic_cast<BStringView*>(view)) {
            ExpectEndsInside(shot, Pixels(view, view->Bounds()), name);
        }
        for (int32 i = 0; i < view->CountChildren(); ++i) {
            if (!view->ChildAt(i)->IsHidden()) {
                CheckLabels(view->ChildAt(i), shot);
            }
        }
    }
};

TEST_P(ScaledPrefsWindow, EveryLabelOfEveryTabFitsItsControl) {
    Open();
    const float scale = GetParam();
    BTabView* tabs = Tabs();
    const int32 count = locked(window, [&] { return tabs->CountTabs(); });
    for (int32 tab = 0; tab < count; ++tab) {
        SCOPED_TRACE("tab " + std::to_string(tab));
        SelectTab(tab);
        Settle();
        server::Image shot;
        const BRect frame = locked(window, [&] { return window->Frame(); });
        ASSERT_TRUE(WaitFor([&] {
            shot = robot.WindowPixels("Meter Preferences");
            return shot.width == int((frame.Width() + 1) * scale + 0.5f);
        }));
        EXPECT_EQ(shot.height, int((frame.Height() + 1) * scale + 0.5f));
        robot::Robot::Save(
            shot, "prefs-at-" + std::to_string(int(scale * 100)) + "-tab-" + std::to_string(tab));
        for (int32 i = 0; i < count; ++i) {
            ExpectClearOfTheBorder(shot,
                                   Pixels(tabs, locked(window, [&] { return tabs->TabFrame(i); })),
                                   "tab " + std::to_string(i));
        }
        locked(window, [&] {
            CheckLabels(window->ChildAt(0), shot);
            return 0;
        });
    }
}

INSTANTIATE_TEST_SUITE_P(AtEachScale, ScaledPrefsWindow, testing::Values(1.0f, 1.5f, 2.0f),
                         [](const testing::TestParamInfo<float>& info) {
                             return "x" + std::to_string(int(info.param * 100));
                         });

}  // namespace
}  // namespace prefswin_test
