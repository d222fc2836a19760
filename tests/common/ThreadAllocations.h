// Counts the heap allocations of one thread, for the tests that check a
// thread allocates nothing. A program built with ThreadAllocations.cpp has the
// global operator new and delete replaced by counting ones, so each such test
// is a program of its own.
#pragma once

#include <atomic>
#include <thread>

namespace thread_allocations {

// The thread whose allocations count; a default id counts none.
inline std::atomic<std::thread::id> gCounted{};
inline std::atomic<int> gAllocations{0};

// From now on, the calling thread's allocations count.
inline void CountThisThread() {
    gCounted.store(std::this_thread::get_id());
}

inline void StopCounting() {
    gCounted.store(std::thread::id());
}

inline int Allocations() {
    return gAllocations.load();
}

inline void Reset() {
    gAllocations.store(0);
}

}  // namespace thread_allocations
