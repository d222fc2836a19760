// Opening, refreshing and closing the preferences window through the record
// (VUPrefs::ShowWindow, RefreshWindow, the destructor), from the threads that
// reach them; and pictures of both tabs on the headless screen.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "PrefsWindowFixture.h"
#include "app/AppDefs.h"
#include "interface/CheckBox.h"
#include "prefs/ColorWin.h"
#include "prefs/PrefsMessages.h"

namespace {

using namespace prefswin_test;

class ShowWindow : public PrefsWindowTest {
protected:
    VUPrefsWindow* Shown() { return relaxed_load(prefs->prefs_window); }
    // Closes the window as its close box does, and waits until it is gone.
    void CloseByUser() {
        auto info = robot.FindWindow("Meter Preferences");
        ASSERT_TRUE(info);
        server::Server::Get().WindowCloseRequested(info->id);
        ASSERT_TRUE(WaitFor([&] { return !robot.FindWindow("Meter Preferences"); }));
        ASSERT_TRUE(WaitFor([&] { return !relaxed_load(prefs->window_showing); }));
    }
    std::string DampLabel(VUPrefsWindow* shown) {
        return locked(shown, [&] { return std::string(shown->perf_tab->damp_slider->Label()); });
    }
};

TEST_F(ShowWindow, OpensOneWindowAtTheStoredCornerHoweverOftenItIsAsked) {
    relaxed_store(prefs->prefs_left, 240.0f);
    relaxed_store(prefs->prefs_top, 260.0f);
    // The player's thread and the meter's thread both ask.
    std::thread other([&] { prefs->ShowWindow(); });
    prefs->ShowWindow();
    other.join();
    prefs->ShowWindow();
    ASSERT_TRUE(robot.WaitForWindow("Meter Preferences"));
    EXPECT_EQ(ShowWindow::Shown(), relaxed_load(prefs->prefs_window));
    EXPECT_TRUE(relaxed_load(prefs->window_showing));
    size_t count = 0;
    for (const robot::WindowInfo& info : robot.Windows()) {
        count += info.title == "Meter Preferences";
    }
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(robot.FindWindow("Meter Preferences")->frame.LeftTop(), BPoint(240, 260));
}

TEST_F(ShowWindow, ClosingStoresTheCornerAndTheNextWindowOpensThereWithTheSameSize) {
    prefs->ShowWindow();
    auto info = robot.WaitForWindow("Meter Preferences");
    ASSERT_TRUE(info);
    server::Server::Get().WindowMoved(info->id, BPoint(321, 234));  // the user drags it
    ASSERT_TRUE(WaitFor([&] {
        VUPrefsWindow* shown = Shown();
        return locked(shown, [&] { return shown->Frame().LeftTop(); }) == BPoint(321, 234);
    }));
    CloseByUser();
    EXPECT_EQ(relaxed_load(prefs->prefs_left), 321);
    EXPECT_EQ(relaxed_load(prefs->prefs_top), 234);
    EXPECT_EQ(Shown(), nullptr);

    prefs->ShowWindow();
    auto again = robot.WaitForWindow("Meter Preferences");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->frame.LeftTop(), BPoint(321, 234));
    EXPECT_EQ(again->frame.Width(), info->frame.Width());
    EXPECT_EQ(again->frame.Height(), info->frame.Height());
}

// A corner stored on a monitor that is gone: the window opens on the screen
// and the record keeps the corner, until the user moves it.
TEST_F(ShowWindow, AStoredCornerOffTheScreenOpensOnItAndIsKeptUnlessTheUserMovesIt) {
    for (bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved" : "not moved");
        relaxed_store(prefs->prefs_left, 2500.0f);
        relaxed_store(prefs->prefs_top, -400.0f);
        prefs->ShowWindow();
        auto info = robot.WaitForWindow("Meter Preferences");
        ASSERT_TRUE(info);
        const BRect screen = server::Server::Get().ScreenFrame();
        EXPECT_EQ(info->frame.right, screen.right - 5) << "its border on the screen's right edge";
        EXPECT_EQ(info->frame.top, 5 + 19) << "its tab below the screen's top";
        if (moved) {
            server::Server::Get().WindowMoved(info->id, BPoint(700, 300));
        }
        CloseByUser();
        EXPECT_EQ(relaxed_load(prefs->prefs_left), moved ? 700 : 2500);
        EXPECT_EQ(relaxed_load(prefs->prefs_top), moved ? 300 : -400);
    }
}

TEST_F(ShowWindow, RefreshReloadsTheControlsAndDoesNothingWithoutAWindow) {
    prefs->RefreshWindow();  // no window yet
    prefs->ShowWindow();
    ASSERT_TRUE(robot.WaitForWindow("Meter Preferences"));
    relaxed_store(prefs->damping, 17);
    relaxed_store(prefs->white_transparent, false);
    prefs->RefreshWindow();
    VUPrefsWindow* shown = Shown();
    EXPECT_EQ(DampLabel(shown), "Dampening  (17)");
    EXPECT_EQ(locked(shown, [&] { return shown->appear_tab->white_transparent_box->Value(); }),
              B_CONTROL_OFF);
}

// While the window's thread waits on an alert, a refresh from the meter's
// thread does not wait with it: the window reloads once it is free.
TEST_F(ShowWindow, RefreshDoesNotWaitForAWindowThatShowsAnAlert) {
    prefs->ShowWindow();
    ASSERT_TRUE(robot.WaitForWindow("Meter Preferences"));
    BMessenger(Shown()).SendMessage(BACK_CHOSEN_MSG);  // no "refs": the alert
    ASSERT_TRUE(robot.WaitForWindow("OpenError"));
    relaxed_store(prefs->damping, 4);
    prefs->RefreshWindow();
    EXPECT_TRUE(robot.FindWindow("OpenError")) << "returned while the alert is up";
    ASSERT_TRUE(WaitFor([&] { return robot.FindWindow("OpenError")->active; }));
    robot.TypeKey(B_ENTER);
    ASSERT_TRUE(WaitFor([&] { return DampLabel(Shown()) == "Dampening  (4)"; }));
}

// The meter's thread refreshes while the user closes the window on its own
// thread: the refresh either reaches a live window or nothing.
TEST_F(ShowWindow, RefreshRacingAClosingWindowNeverReachesAGoneOne) {
    for (int round = 0; round < 10; ++round) {
        prefs->ShowWindow();
        ASSERT_TRUE(robot.WaitForWindow("Meter Preferences"));
        std::atomic<bool> closed = false;
        std::thread meter([&] {
            while (!closed.load()) {
                prefs->RefreshWindow();
            }
        });
        CloseByUser();
        closed.store(true);
        meter.join();
    }
}

TEST_F(ShowWindow, DestroyingTheRecordQuitsAnOpenWindowWithoutAsking) {
    prefs->ShowWindow();
    auto info = robot.WaitForWindow("Meter Preferences");
    ASSERT_TRUE(info);
    server::Server::Get().WindowMoved(info->id, BPoint(300, 300));
    prefs.reset();
    EXPECT_FALSE(robot.FindWindow("Meter Preferences"));
}

// The user closes the window just as the record goes: the record sees the
// window closed, yet the window's thread has only just written its corner
// into the record. The record must wait until that thread is done with it
// (the sanitizer builds catch a record freed under a closing window).
TEST_F(ShowWindow, DestroyingTheRecordWhileTheWindowClosesWaitsForIt) {
    for (int round = 0; round < 5; ++round) {
        auto record = std::make_unique<VUPrefs>(BEntry((dir / "racing").c_str()));
        record->ShowWindow();
        auto info = robot.WaitForWindow("Meter Preferences");
        ASSERT_TRUE(info);
        BMessenger(relaxed_load(record->prefs_window)).SendMessage(B_QUIT_REQUESTED);
        ASSERT_TRUE(WaitFor([&] { return !relaxed_load(record->window_showing); }));
        record.reset();
        ASSERT_TRUE(WaitFor([&] { return !robot.FindWindow("Meter Preferences"); }));
    }
}

using Pictures = PrefsWindowTest;

TEST_F(Pictures, BothTabsOnTheHeadlessScreen) {
    Open();
    for (int32 tab : {0, 1}) {
        SelectTab(tab);
        Settle();
        ASSERT_TRUE(window->Lock());  // the last update is shown once the lock is free
        window->Unlock();
        robot::Image shot = robot.WindowPixels("Meter Preferences");
        ASSERT_GT(shot.width, 0);
        std::string path =
            robot::Robot::Save(shot, tab == 0 ? "prefs_performance" : "prefs_appearance");
        EXPECT_FALSE(path.empty());
    }
    // And the needle colour window over it, at its left-top corner.
    robot.Click(centre_of(Appear().color_select_button));
    ASSERT_TRUE(robot.WaitForWindow("Needle Color"));
    ColorWin* color = nullptr;
    ASSERT_TRUE(
        WaitFor([&] { return (color = locked(window, [&] { return window->color_window; })); }));
    ASSERT_TRUE(color->Lock());
    color->Unlock();
    EXPECT_FALSE(robot::Robot::Save(robot.Screen(), "prefs_needle_color").empty());
}

}  // namespace
