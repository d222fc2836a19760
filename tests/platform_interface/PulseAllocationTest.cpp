// A window's pulses allocate nothing: the thread that delivers them runs for
// as long as the window is open, so a pulse that allocated would churn the
// heap thirty times a second for nothing. Its own program, since it replaces
// the global operator new to count the window thread's allocations.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "kernel/Clock.h"
#include "tests/platform_interface/TestWindows.h"
#include "tests/support/Robot.h"

namespace {

std::atomic<std::thread::id> gCounted{};
std::atomic<int> gAllocations{0};

void* counted_alloc(std::size_t size) {
    if (gCounted.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return counted_alloc(size);
}
void* operator new[](std::size_t size) {
    return counted_alloc(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace testing_windows;

class PulsingView : public BView {
public:
    explicit PulsingView(BRect frame) : BView(frame, "pulsing", B_FOLLOW_NONE, B_PULSE_NEEDED) {}
    void Pulse() override {
        // The first pulse names the thread whose allocations count.
        gCounted.store(std::this_thread::get_id());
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
    gAllocations.store(0);
    for (int i = 0; i < 20; ++i) {
        platform_clock::Advance(33333);
    }
    EXPECT_EQ(inner->pulses.load(), 21);
    EXPECT_EQ(outer->pulses.load(), 21);
    EXPECT_EQ(gAllocations.load(), 0) << "allocations on the window thread over 20 pulses";
    gCounted.store(std::thread::id());
    quit(window);
    platform_clock::UseRealClock();
}

}  // namespace
