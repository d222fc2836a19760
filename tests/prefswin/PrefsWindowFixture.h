// A preferences record on a fresh settings file, its preferences window, and
// the robot that acts on it as a user. ProbedPrefsWindow is the real window
// with a message log and a ping, so a test can wait until the window has
// handled everything posted to it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TempDir.h"
#include "app/Message.h"
#include "interface/Button.h"
#include "interface/CheckBox.h"
#include "interface/Slider.h"
#include "interface/StringView.h"
#include "interface/TabView.h"
#include "interface/TextControl.h"
#include "prefs/AppearView.h"
#include "prefs/PerfView.h"
#include "prefs/VUPrefs.h"
#include "prefs/VUPrefsWindow.h"
#include "server/Server.h"
#include "storage/Path.h"
#include "support/Relaxed.h"
#include "tests/support/Robot.h"
#include "tracker/FilePanel.h"

namespace prefswin_test {

using robot::WaitFor;

constexpr uint32 kPing = four_cc("ping");

class ProbedPrefsWindow : public VUPrefsWindow {
public:
    ProbedPrefsWindow(BRect frame, VUPrefs& prefs) : VUPrefsWindow(frame, prefs) {}

    void MessageReceived(BMessage* message) override {
        if (message->what == kPing) {
            pings.fetch_add(1);
            return;
        }
        {
            std::lock_guard hold(fLock);
            fLog.push_back(*message);
        }
        VUPrefsWindow::MessageReceived(message);
    }

    size_t Count(uint32 what) {
        std::lock_guard hold(fLock);
        size_t count = 0;
        for (const BMessage& message : fLog) {
            count += message.what == what;
        }
        return count;
    }
    std::vector<BMessage> Received(uint32 what) {
        std::lock_guard hold(fLock);
        std::vector<BMessage> found;
        for (const BMessage& message : fLog) {
            if (message.what == what) {
                found.push_back(message);
            }
        }
        return found;
    }

    std::atomic<int32> pings = 0;

private:
    std::mutex fLock;
    std::vector<BMessage> fLog;
};

// Reads or changes something of a window with its lock held.
template <typename F>
auto locked(BWindow* window, F work) {
    EXPECT_TRUE(window->Lock());
    auto result = work();
    window->Unlock();
    return result;
}

inline BPoint on_screen(BView* view, BPoint point) {
    return locked(view->Window(), [&] { return view->ConvertToScreen(point); });
}

inline BPoint centre_of(BView* view) {
    return locked(view->Window(), [&] {
        return view->ConvertToScreen(view->Bounds()).LeftTop() +
               BPoint(view->Bounds().Width() / 2, view->Bounds().Height() / 2);
    });
}

class PrefsWindowTest : public testing::Test {
protected:
    void SetUp() override {
        prefs = std::make_unique<VUPrefs>(BEntry((dir / "vis_VU Meter Preferences").c_str()));
    }

    void TearDown() override {
        if (window && window->Lock()) {
            window->Quit();
        }
        // The shared panel outlives windows by design; a test leaves none.
        delete file_panel;
        file_panel = nullptr;
        prefs.reset();
    }

    // Opens the real window (with its probe) at the record's position.
    void Open() {
        window = new ProbedPrefsWindow(
            BRect(relaxed_load(prefs->prefs_left), relaxed_load(prefs->prefs_top), 200, 200),
            *prefs);
        window->Show();
        ASSERT_TRUE(robot.WaitForWindow("Meter Preferences"));
        ASSERT_TRUE(WaitFor([&] { return window->IsActive(); }));
    }

    // Waits until the window has handled everything posted to it so far,
    // and then what that posted to itself: a control handles the robot's
    // click and only then posts its own message.
    void Settle() {
        for (int round = 0; round < 2; ++round) {
            int32 before = window->pings.load();
            window->PostMessage(kPing);
            ASSERT_TRUE(WaitFor([&] { return window->pings.load() > before; }));
        }
    }

    PerfView& Perf() { return *window->perf_tab; }
    AppearView& Appear() { return *window->appear_tab; }
    BTabView* Tabs() { return static_cast<BTabView*>(window->FindView("tab_view")); }

    // Clicks a tab as a user would.
    void SelectTab(int32 index) {
        BTabView* tabs = Tabs();
        BRect frame = locked(window, [&] { return tabs->TabFrame(index); });
        robot.Click(on_screen(
            tabs, BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2)));
        ASSERT_TRUE(
            WaitFor([&] { return locked(window, [&] { return tabs->Selection(); }) == index; }));
    }

    // Clicks the slider's bar where its value becomes `value`, as a user would.
    void ClickSliderAt(BSlider* slider, int32 value) {
        BPoint at = locked(window, [&] {
            BRect bar = slider->BarFrame();
            float y = (bar.top + bar.bottom) / 2;
            for (float x = bar.left; x <= bar.right; x += 0.25f) {
                if (slider->ValueForPoint(BPoint(x, y)) == value) {
                    return BPoint(x, y);
                }
            }
            ADD_FAILURE() << "no point of the bar gives " << value;
            return BPoint(bar.left, y);
        });
        robot.Click(on_screen(slider, at));
        Settle();
    }

    void Click(BView* view) {
        robot.Click(centre_of(view));
        Settle();
    }

    // The number of shown windows with that title.
    size_t Shown(const std::string& title) {
        size_t count = 0;
        for (const robot::WindowInfo& info : robot.Windows()) {
            count += info.shown && info.title == title;
        }
        return count;
    }

    TempDir dir;
    robot::Robot robot;
    std::unique_ptr<VUPrefs> prefs;
    ProbedPrefsWindow* window = nullptr;
};

}  // namespace prefswin_test
