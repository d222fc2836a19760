// The drawing lock: a benaphore (an atomic counter with a semaphore behind it)
// that keeps DrawVU from composing a frame while SetUpBitmaps replaces the
// images, the offscreen frame and its view that the frame is built from.
//
// Threads: TryLock is DrawVU's, on the audio thread or the window's thread;
// it never waits, so the audio thread skips a frame rather than stall. Lock is
// SetUpBitmaps', which may wait. Create and Delete belong to the VUView's
// constructor and destructor.
//
// A failed TryLock leaves its increment in `benaphore` (a phantom count): the
// holder's Unlock then posts the semaphore once, and from then on every taker
// goes through the semaphore, which holds exactly one unit while the lock is
// free. Undoing the increment instead could leave a unit behind that admits
// two holders.
//
// Lock relies on the semaphore serving its waiters before any later taker:
// the unit an Unlock posts belongs to the waiting SetUpBitmaps, so the audio
// thread's next TryLock fails instead of taking it back, however fast it
// renders.
#pragma once

#include <atomic>

#include "kernel/OS.h"

class DrawingLock {
public:
    constexpr DrawingLock() = default;

    // Creates the semaphore "bitmap_sem" (no view holds the lock then). Its
    // count is 0, or 1 when phantom counts survive from an earlier view's
    // lock, so that the lock is free in either state. Returns the semaphore's
    // id or an error.
    sem_id Create();
    // Deletes the semaphore; a thread waiting in Lock wakes with false.
    void Delete();

    // Takes the lock, waiting if another thread holds it. False if the wait
    // failed (the semaphore is gone); the caller then touches nothing and
    // does not Unlock.
    bool Lock();
    // Takes the lock only if that needs no waiting; false otherwise.
    bool TryLock();
    // Releases a lock taken by Lock or TryLock.
    void Unlock();

    // Holders and takers plus phantom counts; only atomic_add touches it.
    int32 benaphore = 0;
    // The semaphore behind the counter; written by Create and Delete on the
    // view's thread, read by takers on any thread.
    std::atomic<sem_id> sem{-1};
};

// The add-on-wide drawing lock; constant-initialized, no static constructor.
DrawingLock& drawing_lock();
