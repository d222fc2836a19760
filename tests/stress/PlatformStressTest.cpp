// The platform layer under many threads: short-lived windows created, shown
// and quit from several threads while others send to them and lock them
// through messengers.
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
#include "interface/InterfaceDefs.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "tests/support/Robot.h"

namespace {

using robot::WaitFor;

enum : uint32 { PING_MSG = four_cc("ping") };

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
    constexpr int kWindowsEach = 60;
    Slots slots(8);
    std::atomic<int> makers_done{0};
    std::atomic<int> sent{0};
    std::atomic<int> locked{0};
    pings_handled.store(0);

    std::vector<std::thread> threads;
    for (int maker = 0; maker < kMakers; ++maker) {
        threads.emplace_back([&, maker] {
            for (int i = 0; i < kWindowsEach; ++i) {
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
            for (int n = 0; n < 200'000 && makers_done.load() < kMakers; ++n) {
                const BMessenger target = slots.Get(size_t(n * 5 + sender));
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

}  // namespace
