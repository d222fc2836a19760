// Relaxed atomic access to plain fields that several threads read and write
// without a lock (the preferences record, the needle state). The fields keep
// their plain types and layout; every cross-thread access goes through these.
#pragma once

#include <atomic>
#include <type_traits>

template <class T>
inline T relaxed_load(const T& field) {
    static_assert(std::is_trivially_copyable_v<T>);
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

template <class T, class U>
inline void relaxed_store(T& field, U value) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::atomic_ref<T>(field).store(T(value), std::memory_order_relaxed);
}
