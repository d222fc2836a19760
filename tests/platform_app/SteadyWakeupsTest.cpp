// Looper timers riding on a steady waker's wake-ups: the slack a timer may
// take, and that a looper sleeps with it and only with it.
#include <sys/prctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "app/Looper.h"
#include "app/Message.h"
#include "kernel/OS.h"
#include "kernel/SteadyWakeups.h"

namespace {

constexpr bigtime_t kPeriod = 23220;  // 1024 frames at 44.1 kHz
constexpr uint32 kTell = 0x74656c6c;

TEST(SteadyWakeupsTest, ATimerMayWaitForTheNextAnnouncedWakeUpButNoLongerThanABlock) {
    struct Case {
        const char* what;
        bigtime_t next, period, due, now, slack;
    };
    const Case cases[] = {
        {"due before the next wake-up", 1'000'000, kPeriod, 990'000, 980'000, 11'000},
        {"due at it", 1'000'000, kPeriod, 1'000'000, 980'000, 1'000},
        {"due after it: the one after", 1'000'000, kPeriod, 1'010'000, 995'000, 14'220},
        {"due two periods on", 1'000'000, kPeriod, 1'040'000, 995'000, 7'440},
        {"the waker's wake-up just passed", 1'000'000, kPeriod, 1'020'000, 1'011'610, 4'220},
        {"stopped without a word", 1'000'000, kPeriod, 1'020'000, 1'011'611, 0},
        {"a waker slower than the limit", 1'000'000, 40'000, 990'000, 980'000, 0},
        {"a ride past the limit", 1'000'000, 25'000, 1'000'001, 990'000, 0},
    };
    for (const Case& c : cases) {
        steady_wakeups::Announce(c.next, c.period);
        EXPECT_EQ(steady_wakeups::RideSlack(c.due, c.now), c.slack) << c.what;
    }
    steady_wakeups::Withdraw();
    EXPECT_EQ(steady_wakeups::RideSlack(990'000, 980'000), 0) << "withdrawn";
}

long ThreadSlack() {
    return prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
}

TEST(SteadyWakeupsTest, ThreadSlackIsSetAndBackToTheDefault) {
    std::thread([] {
        const long initial = ThreadSlack();
        steady_wakeups::SetThreadTimerSlack(5'000);
        EXPECT_EQ(ThreadSlack(), 5'000'000);
        steady_wakeups::SetThreadTimerSlack(0);
        EXPECT_EQ(ThreadSlack(), initial);
    }).join();
}

// A looper whose timer is due in ten seconds; a message makes it tell its
// thread's id and the slack it runs with while handling it.
class WaitingLooper : public BLooper {
public:
    explicit WaitingLooper(bigtime_t due) : fDue(due) {}
    std::atomic<pid_t> tid{0};
    std::atomic<long> slackWhileHandling{-1};

protected:
    bigtime_t NextTimerDeadline() override { return fDue; }
    void MessageReceived(BMessage*) override {
        slackWhileHandling.store(ThreadSlack());
        tid.store(gettid());
    }

private:
    bigtime_t fDue;
};

// The slack the thread `tid` sleeps with, as the kernel shows it.
long SlackOf(pid_t tid) {
    std::ifstream in("/proc/" + std::to_string(tid) + "/timerslack_ns");
    long slack = -1;
    in >> slack;
    return slack;
}

bool SlackBecomes(pid_t tid, long slack) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (SlackOf(tid) != slack && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return SlackOf(tid) == slack;
}

// The looper's thread id, once it has handled a message posted after the
// last call; 0 if it did not in time.
pid_t TidOnceTold(WaitingLooper* looper) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    pid_t tid = 0;
    while ((tid = looper->tid.exchange(0)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return tid;
}

TEST(SteadyWakeupsTest, ALooperSleepsToItsTimerWithTheRideAndHandlesMessagesWithout) {
    const long initial = ThreadSlack();
    const bigtime_t due = system_time() + 10'000'000;
    // The waker's next wake-up is 5 ms before the timer: the one after it,
    // 18.22 ms after the timer, is the one to ride on.
    steady_wakeups::Announce(due - 5'000, kPeriod);
    auto* looper = new WaitingLooper(due);
    looper->Run();
    looper->PostMessage(kTell);
    const pid_t tid = TidOnceTold(looper);
    ASSERT_NE(tid, 0);
    EXPECT_TRUE(SlackBecomes(tid, (18'220 + 1'000) * 1000L)) << SlackOf(tid);

    // Woken from that sleep by a message, it handles it with exact timeouts.
    looper->PostMessage(kTell);
    ASSERT_EQ(TidOnceTold(looper), tid);
    EXPECT_EQ(looper->slackWhileHandling.load(), initial);

    // Once the waker stops, the looper's next sleep is exact again.
    steady_wakeups::Withdraw();
    looper->PostMessage(kTell);
    EXPECT_TRUE(SlackBecomes(tid, initial)) << SlackOf(tid);
    looper->Lock();
    looper->Quit();
}

}  // namespace
