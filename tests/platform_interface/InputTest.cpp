// Input through the robot: shortcuts, keys to the focus view, the pointer
// capture of SetMouseEventMask, and a window dragged by its view.
#include <gtest/gtest.h>

#include "app/AppDefs.h"
#include "app/Message.h"
#include "tests/platform_interface/TestWindows.h"
#include "tests/support/Robot.h"

namespace {

using namespace testing_windows;
using robot::WaitFor;

constexpr uint32 kShowPrefs = four_cc("vupf");

class KeyView : public BView {
public:
    KeyView(BRect frame, Log* log) : BView(frame, "keys", B_FOLLOW_ALL, B_WILL_DRAW), fLog(log) {}
    void KeyDown(const char* bytes, int32 count) override {
        fLog->Add("key " + std::string(bytes, size_t(count)));
    }

private:
    Log* fLog;
};

TEST(InputTest, CommandShortcutPostsItsMessageAndPlainKeysGoToTheFocus) {
    robot::Robot robot;
    Log log;
    auto* window = new LoggingWindow(BRect(300, 300, 399, 349), "Keys", &log);
    auto* view = new KeyView(window->Bounds(), &log);
    window->AddChild(view);
    view->MakeFocus();
    window->AddShortcut('p', B_COMMAND_KEY, new BMessage(kShowPrefs));
    window->AddShortcut('x', B_COMMAND_KEY, new BMessage(B_QUIT_REQUESTED), window);
    window->Show();
    ASSERT_TRUE(robot.WaitForWindow("Keys"));
    ASSERT_TRUE(WaitFor([&] { return log.Has("active"); }));
    EXPECT_TRUE(window->IsActive());

    robot.TypeKey('p', B_COMMAND_KEY);
    robot.TypeKey('p');
    // The shortcut's message is posted to the window's queue, so it may come
    // after the plain key that was typed behind it.
    EXPECT_TRUE(WaitFor(
        [&] { return log.Has("key p") && log.Has("message " + std::to_string(kShowPrefs)); }));
    EXPECT_EQ(log.Count("key"), 1u);  // the shortcut did not reach the view

    ASSERT_TRUE(window->Lock());
    EXPECT_TRUE(view->IsFocus());
    EXPECT_TRUE(window->HasShortcut('P', B_COMMAND_KEY));
    window->RemoveShortcut('p', B_COMMAND_KEY);
    window->Unlock();
    robot.TypeKey('p', B_COMMAND_KEY);
    ASSERT_TRUE(WaitFor([&] { return log.Count("key") == 2; }));  // now an ordinary key
    EXPECT_EQ(log.Count("message " + std::to_string(kShowPrefs)), 1u);
    quit(window);
}

// Captures the pointer on a press, as the meter does for its drag, and can
// move its window by the pointer's motion in screen coordinates.
class CaptureView : public BView {
public:
    CaptureView(BRect frame, Log* log, bool drag)
        : BView(frame, "capture", B_FOLLOW_ALL, B_WILL_DRAW), fLog(log), fDrag(drag) {}
    void MouseDown(BPoint where) override {
        uint32 buttons = 0;
        GetMouse(&where, &buttons, true);
        fLog->Add("down " + point_text(where) + " " + std::to_string(buttons));
        fSaved = EventMask();
        fLast = ConvertToScreen(where);
        SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS | B_NO_POINTER_HISTORY);
    }
    void MouseMoved(BPoint where, uint32 transit, const BMessage*) override {
        fLog->Add("moved " + point_text(where) + " " + std::to_string(transit));
        if (fDrag && (EventMask() & B_POINTER_EVENTS)) {
            BPoint screen = ConvertToScreen(where);
            Window()->MoveBy(screen.x - fLast.x, screen.y - fLast.y);
            fLast = screen;
        }
    }
    void MouseUp(BPoint where) override {
        fLog->Add("up " + point_text(where));
        SetMouseEventMask(fSaved, 0);
    }

private:
    Log* fLog;
    bool fDrag;
    uint32 fSaved = 0;
    BPoint fLast;
};

TEST(InputTest, CaptureFollowsThePointerOutsideEveryWindowUntilRelease) {
    robot::Robot robot;
    Log log;
    auto* window = new LoggingWindow(BRect(100, 100, 199, 149), "Capture", &log);
    auto* view = new CaptureView(BRect(10, 10, 59, 39), &log, false);
    view->SetEventMask(B_KEYBOARD_EVENTS);
    window->AddChild(view);
    window->Show();
    ASSERT_TRUE(robot.WaitForWindow("Capture"));

    robot.MoveTo(BPoint(115, 115));  // (5, 5) in the view
    ASSERT_TRUE(WaitFor([&] { return log.Count("moved") == 1; }));
    robot.Press();
    robot.MoveTo(BPoint(1500, 900));  // outside every window
    robot.MoveTo(BPoint(90, 95));
    ASSERT_TRUE(WaitFor([&] { return log.Count("moved") == 3; }));
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(view->EventMask(), uint32(B_KEYBOARD_EVENTS | B_POINTER_EVENTS));
    window->Unlock();
    robot.Release();
    // After the release outside, the view hears that the pointer has left it.
    ASSERT_TRUE(WaitFor([&] { return log.Count("moved") == 4; }));

    std::vector<std::string> expected = {
        "moved 5,5 " + std::to_string(B_ENTERED_VIEW),
        "down 5,5 1",
        "moved 1390,790 " + std::to_string(B_OUTSIDE_VIEW),
        "moved -20,-15 " + std::to_string(B_OUTSIDE_VIEW),
        "up -20,-15",
        "moved -20,-15 " + std::to_string(B_EXITED_VIEW),
    };
    std::vector<std::string> seen;
    for (const std::string& event : log.Events()) {
        if (event.rfind("down", 0) == 0 || event.rfind("moved", 0) == 0 ||
            event.rfind("up", 0) == 0) {
            seen.push_back(event);
        }
    }
    EXPECT_EQ(seen, expected);
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(view->EventMask(), uint32(B_KEYBOARD_EVENTS));  // the previous mask is back
    window->Unlock();

    // Without a press, moves outside the window reach nobody.
    robot.MoveTo(BPoint(1500, 900));
    robot.MoveTo(BPoint(120, 120));  // back over the view: it is entered
    ASSERT_TRUE(WaitFor([&] { return log.Count("moved") == 5; }));
    EXPECT_EQ(log.Events().back(), "moved 10,10 " + std::to_string(B_ENTERED_VIEW));
    quit(window);
}

TEST(InputTest, DraggingTheViewMovesTheWindowByThePointersMotion) {
    robot::Robot robot;
    Log log;
    auto* window =
        new LoggingWindow(BRect(50, 50, 349, 149), "Drag", &log, B_NO_BORDER_WINDOW_LOOK);
    window->AddChild(new CaptureView(window->Bounds(), &log, true));
    window->Show();
    ASSERT_TRUE(robot.WaitForWindow("Drag"));

    robot.Press(BPoint(60, 60));
    for (int i = 1; i <= 10; ++i) {
        robot.MoveTo(BPoint(60 + i, 60 - i / 2.0f));
    }
    robot.MoveTo(BPoint(1000, 700));  // far outside the window's old place
    robot.Release();
    ASSERT_TRUE(WaitFor([&] { return log.Count("up") == 1; }));
    ASSERT_TRUE(WaitFor([&] { return log.Has("window moved 990,690"); }));
    EXPECT_EQ(robot.FindWindow("Drag")->frame, BRect(990, 690, 1289, 789));
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(window->Frame().LeftTop(), BPoint(990, 690));
    window->Unlock();
    quit(window);
}

}  // namespace
