// Kernel kit: counting semaphores, atomic counters and clocks.
#pragma once

#include <cstdint>

#include "support/SupportDefs.h"

using sem_id = int32;
using thread_id = int32;

enum : uint32 {
    B_CAN_INTERRUPT = 0x01,
    B_TIMEOUT = 0x08,
    B_RELATIVE_TIMEOUT = 0x08,
    B_ABSOLUTE_TIMEOUT = 0x10,
    B_DO_NOT_RESCHEDULE = 0x02,
};

constexpr bigtime_t B_INFINITE_TIMEOUT = INT64_MAX;

// A semaphore blocks acquirers while its count is not above zero. Deleting it
// wakes every waiter with B_BAD_SEM_ID; every later call on the id fails.
sem_id create_sem(int32 count, const char* name);
status_t delete_sem(sem_id sem);
status_t acquire_sem(sem_id sem);
// With B_RELATIVE_TIMEOUT the wait ends after timeout microseconds with
// B_TIMED_OUT; a timeout of 0 is a try that fails at once with B_WOULD_BLOCK.
status_t acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout);
status_t release_sem(sem_id sem);
status_t release_sem_etc(sem_id sem, int32 count, uint32 flags);
status_t get_sem_count(sem_id sem, int32* count);

// Atomic read-modify-write on a 32-bit word; each returns the old value.
int32 atomic_add(int32* value, int32 addValue);
int32 atomic_and(int32* value, int32 andValue);
int32 atomic_or(int32* value, int32 orValue);
int32 atomic_get(int32* value);
int32 atomic_set(int32* value, int32 newValue);

// Microseconds since the epoch, read from the platform clock (which tests can
// drive: see kernel/Clock.h).
bigtime_t real_time_clock_usecs();
// Microseconds since an arbitrary start, monotonic, from the same clock.
bigtime_t system_time();
status_t snooze(bigtime_t microseconds);

thread_id find_thread(const char* name);
