#include "meter/DrawingLock.h"

namespace {

constinit DrawingLock the_drawing_lock;

}  // namespace

DrawingLock& drawing_lock() {
    return the_drawing_lock;
}

sem_id DrawingLock::Create() {
    // The lock is free here. Phantom counts from an earlier semaphore keep
    // the counter above 0, so a taker will go to the semaphore: give it the
    // unit a free lock has in that state, or the first taker would wait
    // forever.
    const int32 count = atomic_get(&benaphore) > 0 ? 1 : 0;
    const sem_id id = create_sem(count, "bitmap_sem");
    sem.store(id, std::memory_order_release);
    return id;
}

void DrawingLock::Delete() {
    const sem_id id = sem.exchange(-1, std::memory_order_acq_rel);
    if (id >= 0)
        delete_sem(id);
}

bool DrawingLock::Lock() {
    if (atomic_add(&benaphore, 1) > 0)
        return acquire_sem(sem.load(std::memory_order_acquire)) == B_OK;
    return true;
}

bool DrawingLock::TryLock() {
    if (atomic_add(&benaphore, 1) > 0) {
        return acquire_sem_etc(sem.load(std::memory_order_acquire), 1, B_RELATIVE_TIMEOUT, 0) ==
               B_OK;
    }
    return true;
}

void DrawingLock::Unlock() {
    if (atomic_add(&benaphore, -1) > 1)
        release_sem(sem.load(std::memory_order_acquire));
}
