// Windows: drawing on the window thread, pulses, workspaces, the view tree,
// resizes by the window manager.
#include <gtest/gtest.h>

#include <atomic>

#include "app/Message.h"
#include "kernel/Clock.h"
#include "kernel/OS.h"
#include "server/Server.h"
#include "tests/platform_interface/TestWindows.h"
#include "tests/support/Robot.h"

namespace {

using namespace testing_windows;
using robot::WaitFor;

// The colour that Draw fills with, without an alpha byte. The pixel from the screen is masked with
// 0xffffff before the comparison, so its top byte does not count.
constexpr uint32 kGreen = 0x00ff00;

// Fills itself green and notes the thread and the update rectangle.
class DrawCounter : public BView {
public:
    explicit DrawCounter(BRect frame) : BView(frame, "counter", B_FOLLOW_ALL, B_WILL_DRAW) {
        // A transparent view colour means nothing is painted before Draw, so the green on screen
        // has to come from FillRect.
        SetViewColor(B_TRANSPARENT_COLOR);
    }
    // The count goes up last: a test that sees a new count also finds the thread, the rectangle
    // and the fill of that pass done.
    void Draw(BRect update) override {
        thread.store(find_thread(nullptr));
        lastUpdate = update;
        SetHighColor(0, 255, 0);
        FillRect(Bounds());
        draws.fetch_add(1);
    }
    // Atomic because the test reads it without the window lock; -1 stands until the first Draw.
    std::atomic<thread_id> thread = -1;
    std::atomic<int> draws = 0;
    BRect lastUpdate;  // read under the window lock
};

TEST(WindowTest, InvalidateDrawsOnTheWindowThreadOnceForManyRequests) {
    robot::Robot robot;
    Log log;
    auto* window = new LoggingWindow(BRect(100, 100, 199, 149), "Draws", &log);
    auto* view = new DrawCounter(window->Bounds());
    window->AddChild(view);
    window->Show();
    ASSERT_TRUE(WaitFor([&] { return view->draws.load() >= 1; }));
    ASSERT_TRUE(robot.WaitForWindow("Draws"));
    EXPECT_EQ(view->thread.load(), window->Thread());
    // Drawn, then handed to the screen without waiting: shown a moment later.
    EXPECT_TRUE(
        WaitFor([&] { return (robot.WindowPixels("Draws").At(50, 25) & 0xffffff) == kGreen; }));

    // The lock keeps the window's thread from drawing between the three requests. Without it the
    // first could be drawn alone, and the count would rise by more than one. The old count is read
    // under the same lock, so no draw slips in between.
    ASSERT_TRUE(window->Lock());
    int before = view->draws.load();
    view->Invalidate(BRect(0, 0, 9, 9));
    view->Invalidate(BRect(20, 20, 29, 29));
    view->Invalidate(BRect(5, 5, 14, 14));
    window->Unlock();
    ASSERT_TRUE(WaitFor([&] { return view->draws.load() > before; }));
    // A later message proves the update is not followed by a second one.
    window->PostMessage(four_cc("ping"));
    ASSERT_TRUE(WaitFor([&] { return log.Has("message " + std::to_string(four_cc("ping"))); }));
    EXPECT_EQ(view->draws.load(), before + 1);
    ASSERT_TRUE(window->Lock());
    // The update is one rectangle around all three requests: the smallest left and top are 0, the
    // largest right and bottom 29. It also covers corners nobody asked for.
    EXPECT_EQ(view->lastUpdate, BRect(0, 0, 29, 29));
    quit(window);
}

// B_PULSE_NEEDED is what makes the kit call Pulse. The counter is atomic since the window's thread
// raises it and the test reads it unlocked.
class PulseCounter : public BView {
public:
    PulseCounter() : BView(BRect(0, 0, 9, 9), "pulse", B_FOLLOW_NONE, B_PULSE_NEEDED) {}
    void Pulse() override { pulses.fetch_add(1); }
    std::atomic<int> pulses = 0;
};

TEST(WindowTest, PulsesFollowTheRateOnTheManualClock) {
    // Set before the window exists, and set back after it has quit, so the window lives on one
    // clock throughout. Times are in microseconds.
    platform_clock::UseManualClock(1'000'000);
    auto* window = new BWindow(BRect(0, 0, 49, 49), "Pulses", B_TITLED_WINDOW, 0);
    auto* view = new PulseCounter;
    window->AddChild(view);
    window->SetPulseRate(33333);
    window->Show();
    ASSERT_TRUE(robot::Robot().WaitForWindow("Pulses"));

    // One microsecond short of the period gives no pulse; the next one completes 33333 and gives
    // the first. The counts are read without WaitFor, so the test relies on Advance having run the
    // due pulses when it returns.
    platform_clock::Advance(33332);
    EXPECT_EQ(view->pulses.load(), 0);
    platform_clock::Advance(1);
    EXPECT_EQ(view->pulses.load(), 1);
    // One period per step, so a single pulse is due each time: 1 + 3 = 4.
    for (int i = 0; i < 3; ++i) {
        platform_clock::Advance(33333);
    }
    EXPECT_EQ(view->pulses.load(), 4);
    EXPECT_EQ(window->PulseRate(), 33333);
    quit(window);
    platform_clock::UseRealClock();
}

TEST(WindowTest, WorkspaceHooksOnSwitchingAndOnChangingTheSet) {
    robot::Robot robot;
    Log log;
    auto* window = new LoggingWindow(BRect(10, 10, 109, 59), "Spaces", &log);
    window->Show();
    ASSERT_TRUE(robot.WaitForWindow("Spaces"));
    ASSERT_TRUE(window->Lock());
    // Workspace sets are bit masks: bit 0 is workspace 0, so the set is 1.
    EXPECT_EQ(window->Workspaces(), 1u);  // B_CURRENT_WORKSPACE was workspace 0
    window->Unlock();

    robot.SwitchWorkspace(1);
    EXPECT_EQ(current_workspace(), 1);
    ASSERT_TRUE(WaitFor([&] { return log.Has("workspace 1 on"); }));
    // Checked without waiting, so the hook for the workspace left must run before the one for the
    // workspace entered.
    EXPECT_TRUE(log.Has("workspace 0 off"));
    EXPECT_FALSE(robot.FindWindow("Spaces")->active);

    // Changed from outside the program, as a window manager would: 0b11 is workspaces 0 and 1, so
    // the hook reports 1->3.
    ASSERT_TRUE(robot.SetWindowWorkspaces("Spaces", 0b11));
    ASSERT_TRUE(WaitFor([&] { return log.Has("workspaces 1->3"); }));
    ASSERT_TRUE(window->Lock());
    window->SetWorkspaces(0b10);  // the program takes it off workspace 0
    window->Unlock();
    ASSERT_TRUE(WaitFor([&] { return log.Has("workspaces 3->2"); }));
    EXPECT_EQ(count_workspaces(), 32);
    quit(window);
}

// The window is not shown during this test, so the tree is used from the test's own thread without
// a lock.
TEST(WindowTest, ViewTreeConvertsCoordinatesAndFollowsResizingModes) {
    auto* window = new BWindow(BRect(200, 100, 499, 299), "Tree", B_TITLED_WINDOW, 0);
    auto* outer = new BView(BRect(10, 20, 109, 119), "outer", B_FOLLOW_ALL, 0);
    auto* pinned = new BView(BRect(5, 5, 14, 14), "pinned", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, 0);
    auto* stretched = new BView(BRect(0, 0, 99, 9), "stretched", B_FOLLOW_LEFT_RIGHT, 0);
    outer->AddChild(pinned);
    outer->AddChild(stretched);
    window->AddChild(outer);

    EXPECT_EQ(window->FindView("pinned"), pinned);
    EXPECT_EQ(pinned->Parent(), outer);
    EXPECT_EQ(outer->Parent(), nullptr);  // directly in the window
    EXPECT_EQ(pinned->Window(), window);
    // Each level adds its left top corner: x is 200 + 10 + 5 + 1 = 216, y is 100 + 20 + 5 + 2 =
    // 127.
    EXPECT_EQ(pinned->ConvertToScreen(BPoint(1, 2)), BPoint(216, 127));
    EXPECT_EQ(pinned->ConvertFromScreen(BPoint(216, 127)), BPoint(1, 2));
    EXPECT_EQ(pinned->ConvertToParent(BRect(0, 0, 1, 1)), BRect(5, 5, 6, 6));
    // In outer's coordinates the point is (6, 12), which lies in "pinned" (5 to 14) but below
    // "stretched", whose last row is 9.
    EXPECT_EQ(window->FindView(BPoint(16, 32)), pinned);  // not under "stretched"

    // The 20 and 10 pixels pass down the tree: outer grows by both, pinned moves by both at its
    // old size, and stretched grows in width alone.
    window->ResizeBy(20, 10);
    EXPECT_EQ(outer->Frame(), BRect(10, 20, 129, 129));
    EXPECT_EQ(pinned->Frame(), BRect(25, 15, 34, 24));
    EXPECT_EQ(stretched->Frame(), BRect(0, 0, 119, 9));

    // RemoveChild hands the view back to the caller, so the test deletes it; the views still
    // attached go with the window.
    EXPECT_TRUE(outer->RemoveChild(pinned));
    EXPECT_EQ(pinned->Window(), nullptr);
    delete pinned;
    quit(window);  // never shown: deleted at once
}

// A resizable window that notes FrameResized.
class ResizableWindow : public BWindow {
public:
    ResizableWindow(BRect frame, const char* title, Log* log)
        : BWindow(frame, title, B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0), fLog(log) {}
    // Width and height are distances between edge pixels, so a window of 200 by 100 pixels logs
    // "resized 199 99".
    void FrameResized(float width, float height) override {
        fLog->Add("resized " + std::to_string(int(width)) + " " + std::to_string(int(height)));
    }

private:
    Log* fLog;
};

// No B_WILL_DRAW and no Draw: the colour on screen is the view colour, painted by the kit itself.
BView* plain_view(BRect frame, const char* name, uint32 mode, rgb_color color) {
    auto* view = new BView(frame, name, mode, 0);
    view->SetViewColor(color);
    return view;
}

TEST(WindowTest, ResizeByTheWindowManagerGrowsBufferAndViewsAndRepaintsTheNewArea) {
    robot::Robot robot;
    Log log;
    const rgb_color grey = {216, 216, 216, 255};
    const rgb_color green = {0, 255, 0, 255};
    const rgb_color red = {255, 0, 0, 255};
    auto* window = new ResizableWindow(BRect(300, 200, 419, 259), "Grows", &log);
    // A panel behind everything (follows all sides), a view kept at the left
    // top at its size, one pinned to the right bottom corner.
    window->AddChild(plain_view(window->Bounds(), "panel", B_FOLLOW_ALL, grey));
    auto* kept = plain_view(BRect(0, 0, 79, 39), "kept", B_FOLLOW_LEFT | B_FOLLOW_TOP, green);
    auto* pinned =
        plain_view(BRect(100, 40, 119, 59), "pinned", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, red);
    window->AddChild(kept);
    window->AddChild(pinned);
    window->Show();
    ASSERT_TRUE(robot.WaitForWindow("Grows"));
    // Waits for the old size on screen first, so the later wait for 200 pixels really sees a
    // change.
    ASSERT_TRUE(WaitFor([&] { return robot.WindowPixels("Grows").width == 120; }));

    // What the x11 driver reports for a ConfigureNotify it did not ask for.
    server::Server::Get().WindowResized(window->ServerId(), 199, 99);
    ASSERT_TRUE(WaitFor([&] { return log.Has("resized 199 99"); }));
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(window->Bounds(), BRect(0, 0, 199, 99));
    EXPECT_EQ(window->Frame(), BRect(300, 200, 499, 299));
    EXPECT_EQ(kept->Frame(), BRect(0, 0, 79, 39));
    // The window grew by 199 - 119 = 80 and 99 - 59 = 40, and the corner view moved by as much:
    // 100 + 80 = 180, 40 + 40 = 80.
    EXPECT_EQ(pinned->Frame(), BRect(180, 80, 199, 99));
    // Released before waiting for pixels, because the window's thread needs the lock to draw.
    window->Unlock();
    EXPECT_EQ(robot.FindWindow("Grows")->frame, BRect(300, 200, 499, 299));

    // Drawn again and presented in one piece at the new size.
    robot::Image pixels;
    // Keeps the very image that had the new width, so all the probes below look at one frame.
    ASSERT_TRUE(WaitFor([&] {
        pixels = robot.WindowPixels("Grows");
        return pixels.width == 200;
    }));
    ASSERT_EQ(pixels.height, 100);
    struct Probe {
        int32 x, y;
        rgb_color color;
    };
    // The probes hit the kept view, the old place of "pinned", the new strips at the right and at
    // the bottom, and the new place of "pinned". Old pixels left behind or an unpainted strip
    // would show up here.
    for (Probe probe : {Probe{10, 10, green}, Probe{110, 50, grey},  // where "pinned" was
                        Probe{150, 20, grey}, Probe{20, 90, grey}, Probe{190, 90, red}}) {
        rgb_color seen = pixels.ColorAt(probe.x, probe.y);
        EXPECT_TRUE(seen.red == probe.color.red && seen.green == probe.color.green &&
                    seen.blue == probe.color.blue)
            << "at " << probe.x << "," << probe.y << ": " << int(seen.red) << "," << int(seen.green)
            << "," << int(seen.blue);
    }
    EXPECT_EQ(log.Count("resized"), 1u);
    quit(window);
}

}  // namespace
