// Counting semaphores: a process-wide table from id to a mutex, a count and a
// queue of waiting acquirers. Ids are never reused, so a stale id always fails.
//
// Units go to waiters first come, first served: a release hands what it adds
// to the waiters at the front of the queue, and an acquirer that comes while
// others wait joins the queue (or, with a zero timeout, fails) even if units
// are free. Without that, a thread that tries again and again in a tight loop
// takes every released unit before a woken waiter can, and the waiter starves
// for as long as the loop runs.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "kernel/OS.h"

namespace {

// One blocked acquirer, on its own stack, linked into its semaphore's queue
// while it waits. Every field is guarded by the semaphore's mutex.
struct Waiter {
    explicit Waiter(int32 units) : wanted(units) {}
    const int32 wanted;
    bool granted = false;  // the units are its own: it is out of the queue
    std::condition_variable wake;
    Waiter* next = nullptr;
};

struct Semaphore {
    std::mutex mutex;
    // Guarded by mutex.
    int32 count = 0;  // units handed to no one yet
    int32 requestedByWaiters = 0;
    Waiter* head = nullptr;
    Waiter* tail = nullptr;
    bool deleted = false;
    std::string name;

    void Enqueue(Waiter* waiter) {
        waiter->next = nullptr;
        (tail ? tail->next : head) = waiter;
        tail = waiter;
        requestedByWaiters += waiter->wanted;
    }
    void Dequeue(Waiter* waiter) {
        Waiter* before = nullptr;
        for (Waiter* w = head; w; before = w, w = w->next) {
            if (w != waiter)
                continue;
            (before ? before->next : head) = w->next;
            if (tail == w)
                tail = before;
            requestedByWaiters -= w->wanted;
            return;
        }
    }
    // Gives units to the front of the queue for as long as the front
    // waiter's whole request can be met, in order.
    void Grant() {
        while (head && count >= head->wanted) {
            Waiter* first = head;
            count -= first->wanted;
            Dequeue(first);
            first->granted = true;
            // Under the mutex: the waiter cannot return (and take its
            // condition variable with it) before this call is done.
            first->wake.notify_one();
        }
    }
};

class SemaphoreTable {
public:
    sem_id Add(std::shared_ptr<Semaphore> sem) {
        std::lock_guard lock(fMutex);
        if (fNextId == INT32_MAX)
            return B_NO_MORE_SEMS;
        sem_id id = fNextId++;
        fSems.emplace(id, std::move(sem));
        return id;
    }
    std::shared_ptr<Semaphore> Find(sem_id id) {
        std::lock_guard lock(fMutex);
        auto it = fSems.find(id);
        return it == fSems.end() ? nullptr : it->second;
    }
    std::shared_ptr<Semaphore> Remove(sem_id id) {
        std::lock_guard lock(fMutex);
        auto it = fSems.find(id);
        if (it == fSems.end())
            return nullptr;
        auto sem = std::move(it->second);
        fSems.erase(it);
        return sem;
    }

private:
    std::mutex fMutex;
    sem_id fNextId = 1;
    std::unordered_map<sem_id, std::shared_ptr<Semaphore>> fSems;
};

SemaphoreTable& Table() {
    // Never destroyed: detached threads may still use semaphores at exit.
    static auto* table = new SemaphoreTable;
    return *table;
}

}  // namespace

sem_id create_sem(int32 count, const char* name) {
    if (count < 0)
        return B_BAD_VALUE;
    auto sem = std::make_shared<Semaphore>();
    sem->count = count;
    sem->name = name ? name : "";
    return Table().Add(std::move(sem));
}

status_t delete_sem(sem_id id) {
    auto sem = Table().Remove(id);
    if (!sem)
        return B_BAD_SEM_ID;
    std::lock_guard lock(sem->mutex);
    sem->deleted = true;
    for (Waiter* w = sem->head; w; w = w->next)
        w->wake.notify_one();
    return B_OK;
}

status_t acquire_sem(sem_id id) {
    return acquire_sem_etc(id, 1, 0, 0);
}

status_t acquire_sem_etc(sem_id id, int32 count, uint32 flags, bigtime_t timeout) {
    if (count < 1)
        return B_BAD_VALUE;
    auto sem = Table().Find(id);
    if (!sem)
        return B_BAD_SEM_ID;

    bool timed =
        (flags & (B_RELATIVE_TIMEOUT | B_ABSOLUTE_TIMEOUT)) != 0 && timeout != B_INFINITE_TIMEOUT;
    // An absolute timeout is a system_time() value; the wait itself always
    // runs on the real steady clock.
    if (timed && (flags & B_ABSOLUTE_TIMEOUT) != 0)
        timeout -= system_time();

    std::unique_lock lock(sem->mutex);
    if (sem->deleted)
        return B_BAD_SEM_ID;
    if (!sem->head && sem->count >= count) {
        sem->count -= count;
        return B_OK;
    }
    if (timed && timeout <= 0)
        return B_WOULD_BLOCK;

    Waiter me(count);
    sem->Enqueue(&me);
    auto answered = [&] { return me.granted || sem->deleted; };
    if (timed)
        me.wake.wait_for(lock, std::chrono::microseconds(timeout), answered);
    else
        me.wake.wait(lock, answered);
    // Granted wins over a timeout or a deletion that came at the same time:
    // the units were handed over and must not be lost.
    if (me.granted)
        return B_OK;
    sem->Dequeue(&me);
    // Leaving the front may let those behind through.
    sem->Grant();
    return sem->deleted ? B_BAD_SEM_ID : B_TIMED_OUT;
}

status_t release_sem(sem_id id) {
    return release_sem_etc(id, 1, 0);
}

status_t release_sem_etc(sem_id id, int32 count, uint32 /*flags*/) {
    if (count < 1)
        return B_BAD_VALUE;
    auto sem = Table().Find(id);
    if (!sem)
        return B_BAD_SEM_ID;
    std::lock_guard lock(sem->mutex);
    if (sem->deleted)
        return B_BAD_SEM_ID;
    sem->count += count;
    sem->Grant();
    return B_OK;
}

// Waiting acquirers count against the value: a negative count tells how
// many units are awaited.
status_t get_sem_count(sem_id id, int32* count) {
    if (!count)
        return B_BAD_VALUE;
    auto sem = Table().Find(id);
    if (!sem)
        return B_BAD_SEM_ID;
    std::lock_guard lock(sem->mutex);
    *count = sem->count - sem->requestedByWaiters;
    return B_OK;
}
