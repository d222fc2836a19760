// A wake-up call for one sleeping thread: Signal() from any thread ends the
// current or the next WaitUntil(). Built on a futex, so that a wait costs one
// system call and one wake-up, with no lock to take and no spinning first
// (libstdc++'s timed atomic waits and semaphores poll with growing sleeps
// before they block, several wake-ups for one wait).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace vuplay {

class Wakeup {
public:
    using Clock = std::chrono::steady_clock;

    // Any thread, any number of times; never blocks. A signal that finds no
    // one waiting is kept for the next wait, which then returns at once: the
    // waiter checks its own condition after every wake-up.
    void Signal();

    // One thread at a time. True when signalled (the signal is used up),
    // false when `deadline` passed first.
    bool WaitUntil(Clock::time_point deadline);
    // Without a deadline.
    void Wait();

private:
    std::atomic<uint32_t> fSignalled{0};
};

}  // namespace vuplay
