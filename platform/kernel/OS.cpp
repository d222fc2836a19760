// Atomic counters, sleeping and thread ids.
#include "kernel/OS.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

int32 atomic_add(int32* value, int32 addValue) {
    return std::atomic_ref<int32>(*value).fetch_add(addValue);
}
int32 atomic_and(int32* value, int32 andValue) {
    return std::atomic_ref<int32>(*value).fetch_and(andValue);
}
int32 atomic_or(int32* value, int32 orValue) {
    return std::atomic_ref<int32>(*value).fetch_or(orValue);
}
int32 atomic_get(int32* value) {
    return std::atomic_ref<int32>(*value).load();
}
int32 atomic_set(int32* value, int32 newValue) {
    return std::atomic_ref<int32>(*value).exchange(newValue);
}

// Always on the real clock, even when the platform clock is manual.
status_t snooze(bigtime_t microseconds) {
    if (microseconds > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
    return B_OK;
}

// Only the calling thread can be found: threads have no names here.
thread_id find_thread(const char* name) {
    if (name)
        return B_NAME_NOT_FOUND;
    thread_local const thread_id self = thread_id(::syscall(SYS_gettid));
    return self;
}
