/*
 * Puts a thread to sleep in the kernel on a one-word flag: 1 is a pending signal, 0 none. Signal()
 * sets the flag before it wakes the sleeper; the waits swap it back to 0 and sleep only if it was
 * 0 already.
 */
#include "host/audio/Wakeup.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace vuplay {

namespace {

// std::chrono::steady_clock is CLOCK_MONOTONIC, the clock of FUTEX_WAIT_BITSET
// without FUTEX_CLOCK_REALTIME; a null timeout waits forever.
long futex_wait(std::atomic<uint32_t>* word, uint32_t expected, const timespec* absolute) {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_BITSET_PRIVATE,
                   expected, absolute, nullptr, FUTEX_BITSET_MATCH_ANY);
}

void futex_wake_one(std::atomic<uint32_t>* word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr,
            0);
}

// 2.5 s since the epoch gives tv_sec 2 and tv_nsec 500000000.
timespec to_timespec(Wakeup::Clock::time_point at) {
    const auto since = at.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    timespec ts{};
    ts.tv_sec = time_t(seconds.count());
    ts.tv_nsec =
        long(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    return ts;
}

}  // namespace

void Wakeup::Signal() {
    // Only the step from 0 to 1 costs a system call; signals repeated before a wait merge into
    // one.
    if (fSignalled.exchange(1, std::memory_order_release) == 0) {
        futex_wake_one(&fSignalled);
    }
}

bool Wakeup::WaitUntil(Clock::time_point deadline) {
    if (deadline == Clock::time_point::max()) {
        Wait();
        return true;
    }
    const timespec at = to_timespec(deadline);
    while (fSignalled.exchange(0, std::memory_order_acquire) == 0) {
        // EAGAIN means the flag changed before the sleep began, so that signal is not lost. The
        // deadline is absolute, so going round again does not lengthen the wait.
        if (futex_wait(&fSignalled, 0, &at) != 0 && errno != EAGAIN && errno != EINTR) {
            // Timed out (or a deadline the kernel refuses: one in the past).
            return fSignalled.exchange(0, std::memory_order_acquire) != 0;
        }
    }
    return true;
}

void Wakeup::Wait() {
    while (fSignalled.exchange(0, std::memory_order_acquire) == 0) {
        futex_wait(&fSignalled, 0, nullptr);
    }
}

}  // namespace vuplay
