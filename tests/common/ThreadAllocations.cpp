// The global operator new and delete of a program that counts one thread's
// allocations (ThreadAllocations.h). Every form is replaced, the nothrow ones
// too (the meter builds its bitmaps with new (std::nothrow)), so that every
// block is freed the way it was taken.
#include "ThreadAllocations.h"

#include <cstdlib>
#include <new>

namespace {

void* counted_alloc(std::size_t size) {
    using namespace thread_allocations;
    if (gCounted.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

void* counted_alloc_nothrow(std::size_t size) noexcept {
    try {
        return counted_alloc(size);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

void* operator new(std::size_t size) {
    return counted_alloc(size);
}
void* operator new[](std::size_t size) {
    return counted_alloc(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return counted_alloc_nothrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return counted_alloc_nothrow(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
