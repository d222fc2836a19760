// A window's pulses allocate nothing: the thread that delivers them runs for
// as long as the window is open, so a pulse that allocated would churn the
// heap thirty times a second for nothing. Its own program, since it counts
// the window thread's allocations.
#include <gtest/gtest.h>

#include <atomic>

#include "ThreadAllocations.h"
#include "kernel/Clock.h"
#include "tests/platform_interface/TestWindows.h"
#include "tests/support/Robot.h"

namespace {

using namespace testing_windows;

class PulsingView : public BView {
public:
    explicit PulsingView(BRect frame) : BView(frame, "pulsing", B_FOLLOW_NONE, B_PULSE_NEEDED) {}
    void Pulse() override {
        // The first pulse names the thread whose allocations count.
        thread_allocations::CountThisThread();
        pulses.fetch_add(1);
    }
    std::atomic<int> pulses = 0;
};

TEST(PulseAllocationTest, PulsesToNestedViewsAllocateNothing) {
    platform_clock::UseManualClock(1'000'000);
    auto* window = new BWindow(BRect(0, 0, 99, 99), "Pulse heap", B_TITLED_WINDOW, 0);
    // Views at three depths, two of them pulsing, beside one that is not.
    auto* outer = new PulsingView(BRect(0, 0, 79, 79));
    auto* inner = new PulsingView(BRect(0, 0, 39, 39));
    outer->AddChild(inner);
    outer->AddChild(new BView(BRect(40, 40, 59, 59), "still", B_FOLLOW_NONE, 0));
    window->AddChild(outer);
    window->SetPulseRate(33333);
    window->Show();
    ASSERT_TRUE(robot::Robot().WaitForWindow("Pulse heap"));

    platform_clock::Advance(33333);  // the first pulse: the thread is named now
    ASSERT_EQ(inner->pulses.load(), 1);
    thread_allocations::Reset();
    for (int i = 0; i < 20; ++i) {
        platform_clock::Advance(33333);
    }
    EXPECT_EQ(inner->pulses.load(), 21);
    EXPECT_EQ(outer->pulses.load(), 21);
    EXPECT_EQ(thread_allocations::Allocations(), 0)
        << "allocations on the window thread over 20 pulses";
    thread_allocations::StopCounting();
    quit(window);
    platform_clock::UseRealClock();
}

}  // namespace
