// Counting semaphores: a process-wide table from id to a mutex, a condition
// variable and a count. Ids are never reused, so a stale id always fails.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "kernel/OS.h"

namespace {

struct Semaphore {
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex.
    int32 count = 0;
    int32 requestedByWaiters = 0;
    bool deleted = false;
    std::string name;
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
    sem->changed.notify_all();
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
    auto ready = [&] { return sem->deleted || sem->count >= count; };
    if (!ready()) {
        if (timed && timeout <= 0)
            return B_WOULD_BLOCK;
        sem->requestedByWaiters += count;
        bool gotIt = true;
        if (timed)
            gotIt = sem->changed.wait_for(lock, std::chrono::microseconds(timeout), ready);
        else
            sem->changed.wait(lock, ready);
        sem->requestedByWaiters -= count;
        if (!gotIt)
            return B_TIMED_OUT;
    }
    if (sem->deleted)
        return B_BAD_SEM_ID;
    sem->count -= count;
    return B_OK;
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
    sem->changed.notify_all();
    return B_OK;
}

// As on the original system, waiting acquirers count against the value: a
// negative count tells how many units are awaited.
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
