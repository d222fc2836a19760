/*
 * Keeps a looper's recursive lock, its message queue and its life-cycle flags under one mutex with
 * two condition variables. Posting adds to the queue and signals the work condition, which ends
 * the loop's wait; the loop then takes messages out one by one. Quitting sets a flag that stops
 * the loop and refuses new messages while ordinary lockers may still get the lock. Being gone
 * comes after that and also fails the lockers.
 */
#include "app/LooperCore.h"

#include <algorithm>
#include <chrono>

#include "app/Message.h"
#include "kernel/Clock.h"
#include "kernel/SteadyWakeups.h"

namespace app_private {

LooperCore::LooperCore(BLooper* looper, int32 token) : fLooper(looper), fToken(token) {}

LooperCore::~LooperCore() = default;

// ---- lock ----

status_t LooperCore::Lock(bigtime_t timeout) {
    thread_id self = find_thread(nullptr);
    std::unique_lock lock(fMutex);
    if (!fAlive)
        return B_BAD_HANDLER;
    if (Owner() == self) {
        fCount++;
        return B_OK;
    }
    // MarkGone() zeroes the count as well, so a wait that ends here doesn't prove that the lock is
    // free; fAlive has to be tested again below.
    auto ready = [&] { return fCount == 0 || !fAlive; };
    // A finite timeout below zero counts as 0, which makes the call a single try.
    if (timeout == B_INFINITE_TIMEOUT)
        fLockReleased.wait(lock, ready);
    else if (!fLockReleased.wait_for(
                 lock, std::chrono::microseconds(std::max<bigtime_t>(timeout, 0)), ready))
        return B_TIMED_OUT;
    if (!fAlive)
        return B_BAD_HANDLER;
    fCount = 1;
    fOwner.store(self, std::memory_order_relaxed);
    return B_OK;
}

void LooperCore::Unlock() {
    std::lock_guard lock(fMutex);
    if (Owner() != find_thread(nullptr) || fCount == 0)
        return;
    // After two Lock() calls the first Unlock() leaves 1 and wakes nobody; the second reaches 0
    // and frees the lock.
    if (--fCount == 0) {
        fOwner.store(-1, std::memory_order_relaxed);
        fLockReleased.notify_all();
    }
}

int32 LooperCore::CountLocks() const {
    std::lock_guard lock(fMutex);
    return fCount;
}

// Unlike Lock() this doesn't nest: a thread that already holds the lock would wait here for
// itself. Quitting wins even when the lock is free, and false means the lock was not taken.
bool LooperCore::LockForLoop() {
    thread_id self = find_thread(nullptr);
    std::unique_lock lock(fMutex);
    fLockReleased.wait(lock, [&] { return fCount == 0 || fQuitting; });
    if (fQuitting)
        return false;
    fCount = 1;
    fOwner.store(self, std::memory_order_relaxed);
    return true;
}

// ---- queue ----

status_t LooperCore::Post(QueuedMessage message) {
    std::lock_guard lock(fMutex);
    // This covers a deleted looper too, because MarkGone() sets fQuitting.
    if (fQuitting)
        return B_BAD_HANDLER;
    fQueue.push_back(std::move(message));
    fWork.notify_all();
    return B_OK;
}

void LooperCore::Wake() {
    std::lock_guard lock(fMutex);
    fWake = true;
    fWork.notify_all();
}

// Once quitting, messages still queued are not handed out; they stay until MarkGone() drops them.
bool LooperCore::Pop(QueuedMessage* message) {
    std::lock_guard lock(fMutex);
    if (fQueue.empty() || fQuitting)
        return false;
    *message = std::move(fQueue.front());
    fQueue.pop_front();
    return true;
}

// fWake stays set until cleared here, and while it is set WaitForWork() returns at once. Clear it
// before reading the deadline, or a change made in between is lost.
void LooperCore::ClearWake() {
    std::lock_guard lock(fMutex);
    fWake = false;
}

void LooperCore::WaitForWork(bigtime_t deadline) {
    auto ready = [&] { return fWake || fQuitting || !fQueue.empty(); };
    // Real time says nothing about a manual clock, so the wait has no timeout; ClockChanged() ends
    // it through Wake().
    if (deadline < 0 || platform_clock::IsManual()) {
        std::unique_lock lock(fMutex);
        fWork.wait(lock, ready);
        return;
    }
    // The timer (a window's pulse) may fire with a steady waker's next
    // wake-up, up to a block late, rather than wake the CPU on its own.
    const bigtime_t now = system_time();
    steady_wakeups::SetThreadTimerSlack(steady_wakeups::RideSlack(deadline, now));
    {
        std::unique_lock lock(fMutex);
        // A deadline already past, say 5000 at time 7000, gives a wait of 0 instead of a negative
        // one.
        fWork.wait_for(lock, std::chrono::microseconds(std::max<bigtime_t>(deadline - now, 0)),
                       ready);
    }
    // Other timeouts on this thread (locks, semaphores) stay exact.
    steady_wakeups::SetThreadTimerSlack(0);
}

bool LooperCore::CaughtUpWith(uint64 epoch) {
    std::lock_guard lock(fMutex);
    // With 3 recorded, epoch 3 is no news and epoch 4 is.
    if (epoch <= fCaughtUp)
        return false;
    fCaughtUp = epoch;
    return true;
}

// ---- life cycle ----

void LooperCore::StartedOn(thread_id thread) {
    std::lock_guard lock(fMutex);
    fThread = thread;
    fWork.notify_all();
}

// Blocks until StartedOn() has stored an id, so the thread must be certain to start.
thread_id LooperCore::WaitForThread() {
    std::unique_lock lock(fMutex);
    fWork.wait(lock, [&] { return fThread >= 0; });
    return fThread;
}

void LooperCore::RequestQuit() {
    std::lock_guard lock(fMutex);
    fQuitting = true;
    fWork.notify_all();
    fLockReleased.notify_all();
}

bool LooperCore::IsQuitting() const {
    std::lock_guard lock(fMutex);
    return fQuitting;
}

void LooperCore::MarkGone() {
    std::deque<QueuedMessage> dropped;  // freed after the mutex is released
    std::lock_guard lock(fMutex);
    fAlive = false;
    fQuitting = true;
    fCount = 0;
    fOwner.store(-1, std::memory_order_relaxed);
    dropped.swap(fQueue);
    fWork.notify_all();
    fLockReleased.notify_all();
}

bool LooperCore::IsAlive() const {
    std::lock_guard lock(fMutex);
    return fAlive;
}

// ---- clock ----

void LooperCore::ClockChanged() {
    Wake();
}

bool LooperCore::HasCaughtUp(uint64 epoch, thread_id caller) {
    std::lock_guard lock(fMutex);
    // Besides a real catch-up, this answers true where waiting would be pointless or would block
    // forever: the loop hasn't started or is quitting, or the caller holds the lock or is the loop
    // itself.
    return fThread < 0 || fQuitting || fCaughtUp >= epoch || Owner() == caller || fThread == caller;
}

}  // namespace app_private
