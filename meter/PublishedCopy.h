// One thread's value published for another to copy without a lock: a
// sequence lock over atomic words. The writer never waits; a reader that
// meets a write under way tries again (a few times, then reports that it has
// no copy). No fences (ThreadSanitizer does not follow them): each word is
// stored with release and loaded with acquire, so a reader that sees any
// word of a newer write also sees the sequence number that write raised,
// and tries again.
//
// Threads: Publish on one thread only; Read on any other.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <class T>
class PublishedCopy {
    static_assert(std::is_trivially_copyable_v<T>);
    static constexpr size_t kWords = (sizeof(T) + 7) / 8;

public:
    void Publish(const T& value) {
        uint64_t words[kWords] = {};
        std::memcpy(words, &value, sizeof(T));
        const uint32_t sequence = fSequence.load(std::memory_order_relaxed);
        fSequence.store(sequence + 1, std::memory_order_relaxed);
        for (size_t i = 0; i < kWords; ++i) {
            fWords[i].store(words[i], std::memory_order_release);
        }
        fSequence.store(sequence + 2, std::memory_order_release);
    }

    // False when nothing was published yet, or every try met a write.
    bool Read(T* out) const {
        for (int attempt = 0; attempt < 16; ++attempt) {
            const uint32_t before = fSequence.load(std::memory_order_acquire);
            if (before == 0 || (before & 1) != 0) {
                if (before == 0) {
                    return false;
                }
                continue;
            }
            uint64_t words[kWords];
            for (size_t i = 0; i < kWords; ++i) {
                words[i] = fWords[i].load(std::memory_order_acquire);
            }
            if (fSequence.load(std::memory_order_relaxed) == before) {
                std::memcpy(static_cast<void*>(out), words, sizeof(T));
                return true;
            }
        }
        return false;
    }

private:
    std::atomic<uint32_t> fSequence{0};
    std::atomic<uint64_t> fWords[kWords] = {};
};
