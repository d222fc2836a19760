// The platform layer under many threads: short-lived windows created, shown
// and quit from several threads while others send to them and lock them
// through messengers; a pop-up menu opened again and again on a moving
// window while alerts from several threads wait for the user.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/AppDefs.h"
#include "app/Looper.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "interface/Alert.h"
#include "interface/InterfaceDefs.h"
#include "interface/MenuItem.h"
#include "interface/PopUpMenu.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "tests/support/Robot.h"

namespace {

using robot::WaitFor;

enum : uint32 { PING_MSG = four_cc("ping"), OPEN_MENU_MSG = four_cc("open") };

std::atomic<int> pings_handled{0};

class PingWindow : public BWindow {
public:
    PingWindow(BRect frame, const std::string& title)
        : BWindow(frame, title.c_str(), B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0,
                  B_CURRENT_WORKSPACE) {
        AddChild(new BView(Bounds(), "content", B_FOLLOW_ALL, B_WILL_DRAW));
    }
    void MessageReceived(BMessage* message) override {
        if (message->what == PING_MSG) {
            pings_handled.fetch_add(1);
            return;
        }
        BWindow::MessageReceived(message);
    }
};

// Shared slots of messengers to windows that may be gone at any moment.
class Slots {
public:
    explicit Slots(size_t count) : fSlots(count) {}
    void Put(size_t index, const BMessenger& messenger) {
        std::lock_guard hold(fLock);
        fSlots[index % fSlots.size()] = messenger;
    }
    BMessenger Get(size_t index) const {
        std::lock_guard hold(fLock);
        return fSlots[index % fSlots.size()];
    }

private:
    mutable std::mutex fLock;
    std::vector<BMessenger> fSlots;
};

bool quit_through(const BMessenger& messenger) {
    if (!messenger.LockTarget()) {
        return false;  // already gone
    }
    BLooper* looper = nullptr;
    messenger.Target(&looper);
    looper->Quit();
    return true;
}

TEST(PlatformStress, ShortLivedWindowsTakeMessagesAndLocksFromOtherThreads) {
    constexpr int kMakers = 3;
    constexpr int kWindowsEach = 25;
    Slots slots(8);
    std::atomic<int> makers_done{0};
    std::atomic<int> sent{0};
    std::atomic<int> locked{0};
    pings_handled.store(0);

    std::vector<std::thread> threads;
    for (int maker = 0; maker < kMakers; ++maker) {
        threads.emplace_back([&, maker] {
            // On a loaded machine the senders may not run at all while the
            // first windows live: go on making windows until a send and a
            // lock have landed on live ones, within a bound.
            const auto senders_landed = [&] { return sent.load() > 0 && locked.load() > 0; };
            for (int i = 0; i < kWindowsEach || (!senders_landed() && i < 40 * kWindowsEach); ++i) {
                const float x = float(20 + 30 * maker), y = float(20 + 7 * i);
                auto* window =
                    new PingWindow(BRect(x, y, x + 119, y + 59), "stress-" + std::to_string(maker));
                const BMessenger messenger(window);
                window->Show();
                slots.Put(size_t(maker * kWindowsEach + i), messenger);
                // Quit it as an owner would, or ask it to quit through its
                // queue (a sender may have asked first); wait until it is gone.
                if (i % 3 != 0) {
                    quit_through(messenger);
                } else {
                    messenger.SendMessage(B_QUIT_REQUESTED);
                }
                EXPECT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));
            }
            makers_done.fetch_add(1);
        });
    }
    for (int sender = 0; sender < 3; ++sender) {
        threads.emplace_back([&, sender] {
            for (int n = 0; makers_done.load() < kMakers; ++n) {
                const BMessenger target = slots.Get(size_t(n * 5 + sender));
                if (!target.IsValid()) {
                    std::this_thread::yield();  // let the makers run
                    continue;
                }
                switch ((n + sender) % 4) {
                    case 0:
                    case 1:
                        if (target.SendMessage(PING_MSG) == B_OK) {
                            sent.fetch_add(1);
                        }
                        break;
                    case 2:
                        if (target.LockTargetWithTimeout(20'000) == B_OK) {
                            BLooper* looper = nullptr;
                            if (auto* window = dynamic_cast<BWindow*>(target.Target(&looper))) {
                                window->MoveBy(1, 0);
                            }
                            looper->Unlock();
                            locked.fetch_add(1);
                        }
                        break;
                    case 3:
                        if (n % 16 == 3) {
                            target.SendMessage(B_QUIT_REQUESTED);
                        }
                        break;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_GT(sent.load(), 0);
    EXPECT_GT(locked.load(), 0);
    EXPECT_LE(pings_handled.load(), sent.load());
    EXPECT_TRUE(WaitFor([] { return robot::Robot().Windows().empty(); }));
}

// A window that opens its one pop-up menu whenever it is asked, while the
// menu may still be open from the last time.
class MenuWindowOwner : public PingWindow {
public:
    explicit MenuWindowOwner(BRect frame) : PingWindow(frame, "owner") {
        menu = new BPopUpMenu("StressMenu", false, false);
        menu->AddItem(new BMenuItem("One", new BMessage(PING_MSG)));
        menu->AddItem(new BMenuItem("Two", new BMessage(PING_MSG)));
        menu->SetTargetForItems(this);
    }
    ~MenuWindowOwner() override { delete menu; }
    void MessageReceived(BMessage* message) override {
        if (message->what == OPEN_MENU_MSG) {
            menu->Go(Frame().LeftTop() + BPoint(10, 10), true, true, true);
            opened.fetch_add(1);
            return;
        }
        PingWindow::MessageReceived(message);
    }
    BPopUpMenu* menu = nullptr;
    std::atomic<int> opened{0};
};

TEST(PlatformStress, PopUpMenusOnAMovingWindowAndAlertsFromSeveralThreads) {
    auto* owner = new MenuWindowOwner(BRect(300, 200, 499, 349));
    const BMessenger owner_messenger(owner);
    owner->Show();
    robot::Robot robot;
    ASSERT_TRUE(robot.WaitForWindow("owner"));

    constexpr int kOpenings = 40;
    constexpr int kAlertThreads = 3;
    constexpr int kAlertsEach = 3;
    std::atomic<int> answered{0};

    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < kOpenings; ++i) {
            owner_messenger.SendMessage(OPEN_MENU_MSG);
            if (owner_messenger.LockTarget()) {
                owner->MoveTo(BPoint(float(300 + (i % 5) * 20), float(200 + (i % 3) * 15)));
                owner->Unlock();
            }
            std::this_thread::yield();
        }
    });
    for (int t = 0; t < kAlertThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kAlertsEach; ++i) {
                auto* alert = new BAlert("stress alert", ("thread " + std::to_string(t)).c_str(),
                                         "Cancel", "OK");
                const int32 button = alert->Go();
                EXPECT_GE(button, 0);
                answered.fetch_add(1);
            }
        });
    }

    // The user: drags the owner around by its content, and presses Escape,
    // which closes an open menu and answers an alert that has the keyboard.
    for (int step = 0; step < 4000; ++step) {
        // Every opening handled, not only sent: the last ones may still be
        // queued at the owner when the sender is done.
        if (owner->opened.load() == kOpenings && answered.load() == kAlertThreads * kAlertsEach &&
            !robot.FindWindow("StressMenu")) {
            break;
        }
        if (auto shown = robot.FindWindow("owner"); shown && step % 4 == 0) {
            const BPoint grip = shown->frame.LeftTop() + BPoint(30, 40);
            robot.Press(grip);
            robot.MoveTo(grip + BPoint(15, 5));
            robot.Release();
        }
        if (auto alert = robot.FindWindow("stress alert"); alert && !alert->active) {
            robot.Click(alert->frame.LeftTop() + BPoint(5, 5));  // gives it the keyboard
        }
        robot.TypeKey(B_ESCAPE);
        WaitFor(
            [&] { return !robot.FindWindow("StressMenu") && !robot.FindWindow("stress alert"); },
            20'000);
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(answered.load(), kAlertThreads * kAlertsEach);
    EXPECT_TRUE(WaitFor([&] { return owner->opened.load() == kOpenings; }));
    EXPECT_TRUE(WaitFor([&] { return !robot.FindWindow("StressMenu"); }));
    EXPECT_TRUE(quit_through(owner_messenger));
    EXPECT_TRUE(WaitFor([] { return robot::Robot().Windows().empty(); }));
}

}  // namespace
