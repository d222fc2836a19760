// BLocker: a recursive lock. The thread that holds it may lock it again and
// must unlock it as often. Any thread may ask about it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "kernel/OS.h"
#include "support/SupportDefs.h"

class BLocker {
public:
    BLocker();
    explicit BLocker(const char* name);
    // The second argument of the original interface chose an implementation;
    // here there is one.
    BLocker(const char* name, bool benaphoreStyle);
    ~BLocker();

    BLocker(const BLocker&) = delete;
    BLocker& operator=(const BLocker&) = delete;

    bool Lock();
    // Waits at most `timeout` microseconds of real time (B_INFINITE_TIMEOUT:
    // for ever); B_TIMED_OUT if the lock stayed held by another thread.
    status_t LockWithTimeout(bigtime_t timeout);
    // Only the holder may unlock; a call from another thread is ignored.
    void Unlock();

    bool IsLocked() const;  // by the calling thread
    int32 CountLocks() const;
    thread_id LockingThread() const;
    const char* Name() const { return fName.c_str(); }

private:
    std::string fName;
    mutable std::mutex fMutex;
    std::condition_variable fReleased;
    // Written under fMutex; read without it by IsLocked and LockingThread.
    std::atomic<thread_id> fOwner{-1};
    int32 fCount = 0;  // guarded by fMutex
};

// Locks for the lifetime of the object: `BAutolock lock(locker);`.
class BAutolock {
public:
    explicit BAutolock(BLocker& locker) : fLocker(locker), fLocked(locker.Lock()) {}
    explicit BAutolock(BLocker* locker) : BAutolock(*locker) {}
    ~BAutolock() {
        if (fLocked)
            fLocker.Unlock();
    }
    BAutolock(const BAutolock&) = delete;
    BAutolock& operator=(const BAutolock&) = delete;

    bool IsLocked() const { return fLocked; }

private:
    BLocker& fLocker;
    bool fLocked;
};
