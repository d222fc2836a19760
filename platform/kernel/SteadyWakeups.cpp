#include "kernel/SteadyWakeups.h"

#include <sys/prctl.h>

#include <atomic>

namespace steady_wakeups {

namespace {

// How late a riding timer may be at most, and the margin past the predicted
// wake-up: the waker's own timer fires up to its slack (50 µs by default)
// after its deadline, and a wake-up two periods ahead is predicted from the
// period, which drifts with the sound card's clock.
constexpr bigtime_t kLatest = 25000;
constexpr bigtime_t kMargin = 1000;

// Relaxed: a reader that sees a new wake-up time with the old period (or
// the reverse) only computes a slack a little off, which costs a separate
// wake-up at worst.
std::atomic<bigtime_t> gNextWake{0};
std::atomic<bigtime_t> gPeriod{0};  // 0: no waker

thread_local bigtime_t tSlack = 0;  // what this thread last set

}  // namespace

void Announce(bigtime_t at, bigtime_t period) {
    gNextWake.store(at, std::memory_order_relaxed);
    gPeriod.store(period > 0 ? period : 0, std::memory_order_relaxed);
}

void Withdraw() {
    gPeriod.store(0, std::memory_order_relaxed);
}

bigtime_t RideSlack(bigtime_t due, bigtime_t now) {
    const bigtime_t period = gPeriod.load(std::memory_order_relaxed);
    const bigtime_t next = gNextWake.load(std::memory_order_relaxed);
    if (period <= 0 || period > kLatest || next < now - period / 2) {
        return 0;
    }
    bigtime_t wake = next;
    if (wake < due) {
        wake += (due - wake + period - 1) / period * period;
    }
    const bigtime_t slack = wake - due + kMargin;
    return slack <= kLatest ? slack : 0;
}

void SetThreadTimerSlack(bigtime_t slack) {
    if (slack == tSlack) {
        return;
    }
    // 0 restores the thread's default slack; the value is in nanoseconds.
    prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack) * 1000UL, 0, 0, 0);
    tSlack = slack;
}

}  // namespace steady_wakeups
