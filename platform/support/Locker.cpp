#include "support/Locker.h"

#include <algorithm>
#include <chrono>

BLocker::BLocker() : BLocker(nullptr) {}

BLocker::BLocker(const char* name) : fName(name ? name : "") {}

BLocker::BLocker(const char* name, bool /*benaphoreStyle*/) : BLocker(name) {}

BLocker::~BLocker() = default;

bool BLocker::Lock() {
    return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BLocker::LockWithTimeout(bigtime_t timeout) {
    thread_id self = find_thread(nullptr);
    std::unique_lock lock(fMutex);
    if (fOwner.load(std::memory_order_relaxed) == self) {
        fCount++;
        return B_OK;
    }
    auto free = [&] { return fCount == 0; };
    if (timeout == B_INFINITE_TIMEOUT)
        fReleased.wait(lock, free);
    else if (!fReleased.wait_for(lock, std::chrono::microseconds(std::max<bigtime_t>(timeout, 0)),
                                 free))
        return B_TIMED_OUT;
    fCount = 1;
    fOwner.store(self, std::memory_order_relaxed);
    return B_OK;
}

void BLocker::Unlock() {
    std::lock_guard lock(fMutex);
    if (fOwner.load(std::memory_order_relaxed) != find_thread(nullptr) || fCount == 0)
        return;
    if (--fCount == 0) {
        fOwner.store(-1, std::memory_order_relaxed);
        fReleased.notify_one();
    }
}

bool BLocker::IsLocked() const {
    return fOwner.load(std::memory_order_relaxed) == find_thread(nullptr);
}

int32 BLocker::CountLocks() const {
    std::lock_guard lock(fMutex);
    return fCount;
}

thread_id BLocker::LockingThread() const {
    return fOwner.load(std::memory_order_relaxed);
}
