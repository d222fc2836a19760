// The mouse wheel: it scrolls the file panel's list of a long folder three
// rows a notch, up to the last page and no further, and shows it; the list's
// scroll bar agrees with the keys; a view that does not take the wheel hands
// it up to its parent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/AppDefs.h"
#include "app/Message.h"
#include "tests/platform_controls/ControlWindow.h"
#include "tracker/FileListView.h"
#include "tracker/FilePanel.h"

namespace {

using namespace controls_test;
using robot::WaitFor;

namespace fs = std::filesystem;

// With the ".." row the list has 61 rows, which is why the tests count with kFiles + 1.
constexpr int32 kFiles = 60;

class FileListWheelTest : public testing::Test {
protected:
    // Runs a read on the test's thread with the panel's window locked. It must return a value, and
    // it must not wait for the window's thread, which needs the same lock.
    template <typename F>
    auto Read(F read) {
        return locked(panel->Window(), read);
    }

    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        dir = fs::temp_directory_path() /
              ("vu-wheel-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        for (int32 i = 0; i < kFiles; ++i) {
            char name[32];
            snprintf(name, sizeof name, "file%02d.txt", int(i));
            std::ofstream(dir / name) << "x";
        }
        entry_ref start;
        BEntry(dir.c_str()).GetRef(&start);
        panel = new BFilePanel(B_OPEN_PANEL, nullptr, &start);
        panel->Show();
        ASSERT_TRUE(robot.WaitForWindow("Open File"));
        list = static_cast<FileListView*>(panel->Window()->FindView("FileList"));
        ASSERT_NE(list, nullptr);
        // The panel's window can be up before its listing is complete, so row counts and positions
        // are read only after all 61 rows are there.
        ASSERT_TRUE(WaitFor([&] { return Read([&] { return list->CountRows(); }) == kFiles + 1; }));
        visible = Read([&] { return list->VisibleRows(); });
        // At most 19 rows are visible, so the last top row is at least 61 - 19 = 42. The tests
        // need that room: they scroll to row 9, page down by a whole page and go back 24 rows from
        // the end without meeting the other end.
        ASSERT_LT(visible, kFiles / 3) << "the list must need several pages";
        // A fixed point on the screen, taken inside row 1 while the list is at its top. It stays
        // over the list as the rows scroll beneath it.
        over = on_screen(list, Read([&] { return list->RowFrame(1).LeftTop(); }) + BPoint(40, 4));
    }
    void TearDown() override {
        // The panel goes before the folder it lists. This also runs when an assertion in SetUp
        // fails, and deleting a null panel does nothing.
        delete panel;
        fs::remove_all(dir);
    }

    int32 Top() {
        return Read([&] { return list->TopRow(); });
    }
    // The pixels of a rectangle of the list, as the panel last presented them.
    std::vector<uint32> Shown(BRect rect) {
        // From the list's coordinates to the screen's, then less the window's corner, to match the
        // picture of the window.
        BRect inWindow = Read([&] {
            BRect screen = list->ConvertToScreen(rect);
            return screen.OffsetByCopy(-panel->Window()->Frame().left,
                                       -panel->Window()->Frame().top);
        });
        server::Image image = robot.WindowPixels("Open File");
        std::vector<uint32> pixels;
        // Both edges of a BRect belong to it, hence <=: a height of 15 covers 16 lines of pixels.
        for (int32 y = int32(inWindow.top); y <= int32(inWindow.bottom); ++y) {
            for (int32 x = int32(inWindow.left); x <= int32(inWindow.right); ++x) {
                // A pixel past the picture's right or bottom edge counts as 0, so rectangles of
                // equal size give vectors of equal length.
                pixels.push_back(x < image.width && y < image.height ? image.At(x, y) : 0);
            }
        }
        return pixels;
    }

    robot::Robot robot;
    fs::path dir;
    BFilePanel* panel = nullptr;
    FileListView* list = nullptr;
    int32 visible = 0;
    BPoint over;
};

TEST_F(FileListWheelTest, ANotchScrollsThreeRowsAndShowsThemUpToTheLastPage) {
    BRect rowFrame = Read([&] { return list->RowFrame(0); });
    // Height() is bottom minus top, one less than the lines a row covers, so each row down adds
    // Height() + 1. With a height of 15, three rows are 3 * 15 + 3 = 48 pixels.
    BRect fourthRow = rowFrame.OffsetByCopy(0, 3 * rowFrame.Height() + 3);
    std::vector<uint32> fourthBefore;
    // Waits until the row holds more than one colour, meaning its text is drawn. The last picture
    // taken stays in fourthBefore for the comparison after the scroll.
    ASSERT_TRUE(WaitFor([&] {
        fourthBefore = Shown(fourthRow);
        return std::count(fourthBefore.begin(), fourthBefore.end(), fourthBefore[0]) <
               std::ssize(fourthBefore);
    })) << "the list was never drawn";

    robot.Wheel(over, 1);
    ASSERT_TRUE(WaitFor([&] { return Top() == 3; })) << "top " << Top();
    // Waits again, since the new top row can be set before the window presents it. rowFrame was
    // read before the scroll and still marks the top place; the comparison needs a row to look the
    // same in either place.
    EXPECT_TRUE(WaitFor([&] { return Shown(rowFrame) == fourthBefore; }))
        << "the row that was fourth is not drawn at the top";

    robot.Wheel(over, 2);  // a fast turn: two notches at once
    ASSERT_TRUE(WaitFor([&] { return Top() == 9; })) << "top " << Top();
    robot.Wheel(over, -1);
    ASSERT_TRUE(WaitFor([&] { return Top() == 6; })) << "top " << Top();

    // To the end: the last page stays full, and more notches do nothing.
    int32 last = kFiles + 1 - visible;
    // 60 notches ask for 180 rows, far more than there are, so most of them arrive at the end.
    for (int32 i = 0; i < kFiles; ++i) {
        robot.Wheel(over, 1);
    }
    ASSERT_TRUE(WaitFor([&] { return Top() == last; })) << "top " << Top();
    EXPECT_EQ(Read([&] { return list->FirstSelected(); }), -1) << "the wheel selects nothing";
    BRect bar = Read([&] { return list->ScrollBarFrame(); });
    EXPECT_EQ(Read([&] { return list->ThumbFrame().bottom; }), bar.bottom)
        << "the thumb is at the bottom of the bar";
    // 8 notches up are 24 rows. Landing on exactly last - 24 shows that the surplus notches were
    // dropped at the end and not saved up.
    for (int32 i = 0; i < 8; ++i) {
        robot.Wheel(over, -1);
    }
    ASSERT_TRUE(WaitFor([&] { return Top() == last - 24; })) << "top " << Top();
    for (int32 i = 0; i < kFiles; ++i) {
        robot.Wheel(over, -1);
    }
    ASSERT_TRUE(WaitFor([&] { return Top() == 0; })) << "top " << Top();
}

TEST_F(FileListWheelTest, TheScrollBarDragsAndPagesAndFollowsTheKeys) {
    BRect thumb = Read([&] { return list->ThumbFrame(); });
    BRect bar = Read([&] { return list->ScrollBarFrame(); });
    ASSERT_TRUE(thumb.IsValid());
    EXPECT_EQ(thumb.top, bar.top);
    float x = (thumb.left + thumb.right) / 2;

    // A click below the thumb pages down; above it, back up.
    robot.Click(on_screen(list, BPoint(x, bar.bottom - 2)));
    // A page is as many rows as are visible, so the row after the last one shown becomes the top.
    ASSERT_TRUE(WaitFor([&] { return Top() == visible; })) << "top " << Top();
    // The thumb has moved with the page, so its frame is read again to find a point just above it.
    thumb = Read([&] { return list->ThumbFrame(); });
    robot.Click(on_screen(list, BPoint(x, thumb.top - 2)));
    ASSERT_TRUE(WaitFor([&] { return Top() == 0; })) << "top " << Top();
    EXPECT_EQ(Read([&] { return list->FirstSelected(); }), -1) << "the bar selects nothing";

    // Dragging the thumb to the bottom (and beyond) shows the last page.
    thumb = Read([&] { return list->ThumbFrame(); });
    BPoint grab = on_screen(list, BPoint(x, thumb.top + 3));
    robot.Press(grab);
    // The thumb can travel the bar's height less its own, so half of that puts it midway. The
    // check accepts any row strictly between the ends, as rounding decides the exact one.
    robot.MoveTo(grab + BPoint(0, (bar.Height() - thumb.Height()) / 2));
    ASSERT_TRUE(WaitFor([&] { return Top() > 0 && Top() < kFiles + 1 - visible; }))
        << "halfway: top " << Top();
    // Goes past the bar's end and 30 pixels to the side: the drag must keep following the pointer
    // outside the bar and stop at the last page.
    robot.MoveTo(grab + BPoint(30, bar.Height() + 50));

    robot.Release();
    ASSERT_TRUE(WaitFor([&] { return Top() == kFiles + 1 - visible; })) << "top " << Top();

    // The keys move the selection and scroll it into view; the thumb follows.
    robot.TypeKey(B_HOME);
    ASSERT_TRUE(WaitFor([&] { return Top() == 0; })) << "top " << Top();
    EXPECT_EQ(Read([&] { return list->ThumbFrame().top; }), bar.top);
    robot.Wheel(over, 3);
    ASSERT_TRUE(WaitFor([&] { return Top() == 9; }));
    robot.TypeKey(B_DOWN_ARROW);  // row 1 is above the view: it comes back
    // Home selected row 0 and the wheel left the selection there, so Down selects row 1. The list
    // scrolls only as far as needed to show it, so the top is 1, not 0.
    ASSERT_TRUE(WaitFor([&] { return Top() == 1; })) << "top " << Top();
    robot.TypeKey(B_END);
    ASSERT_TRUE(WaitFor([&] { return Top() == kFiles + 1 - visible; }));
    EXPECT_EQ(Read([&] { return list->ThumbFrame().bottom; }), bar.bottom);
}

// Records the wheel messages that reach it; its child takes none.
class WheelCatcher : public BView {
public:
    explicit WheelCatcher(BRect frame) : BView(frame, "catcher", B_FOLLOW_NONE, B_WILL_DRAW) {}
    void MessageReceived(BMessage* message) override {
        // Everything but the wheel goes on to BView, so the view otherwise behaves as usual.
        if (message->what != B_MOUSE_WHEEL_CHANGED) {
            BView::MessageReceived(message);
            return;
        }
        float dy = 0;
        BPoint where;
        message->FindFloat("be:wheel_delta_y", &dy);
        message->FindPoint("where", &where);
        std::lock_guard lock(fLock);
        fSeen.push_back({dy, where});
    }
    struct Turn {
        float dy;
        BPoint where;
    };
    std::vector<Turn> Seen() {
        // Returns a copy made under the lock, so the test can go through it while the window's
        // thread adds more.
        std::lock_guard lock(fLock);
        return fSeen;
    }

private:
    std::mutex fLock;  // the window thread writes, the test reads
    std::vector<Turn> fSeen;
};

TEST(WheelTest, AViewThatDoesNotScrollHandsTheWheelToItsParent) {
    robot::Robot robot;
    auto* window = new ControlWindow("Wheel");
    auto* catcher = new WheelCatcher(BRect(20, 20, 219, 219));
    auto* plain = new BView(BRect(50, 60, 149, 159), "plain", B_FOLLOW_NONE, B_WILL_DRAW);
    catcher->AddChild(plain);
    window->background->AddChild(catcher);
    show(window);

    // The plain view's corner is at (50, 60) in the catcher, so its point (10, 5) arrives as (60,
    // 65).
    robot.Wheel(on_screen(plain, BPoint(10, 5)), 1);
    robot.Wheel(on_screen(catcher, BPoint(5, 5)), -2);
    // The catcher ends at 219 both ways, so (300, 250) of the background lies outside it.
    robot.Wheel(on_screen(window->background, BPoint(300, 250)), 1);  // beside it: not seen
    // Without this wait, a late third turn could be missed and the count of two would prove
    // nothing.
    window->Settle();
    auto seen = catcher->Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].dy, 1);
    EXPECT_EQ(seen[0].where, BPoint(60, 65)) << "in the parent's coordinates";
    EXPECT_EQ(seen[1].dy, -2);
    EXPECT_EQ(seen[1].where, BPoint(5, 5));
    quit(window);
}

}  // namespace
