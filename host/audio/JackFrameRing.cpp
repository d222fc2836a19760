/*
 * Copies stereo frames in and out of a circular buffer whose two positions count frames and are
 * masked only to find a slot. Written minus read is therefore the fill level, and a full ring
 * never looks empty.
 */
#include "host/audio/JackFrameRing.h"

#include <algorithm>
#include <bit>

namespace vuplay {

// The mask needs a power of two: 1000 frames become 1024, with 2048 floats and mask 1023; zero
// becomes one frame.
JackFrameRing::JackFrameRing(size_t frames)
    : fSamples(2 * std::bit_ceil(std::max<size_t>(frames, 1))), fMask(fSamples.size() / 2 - 1) {}

namespace {

void interleave(const float* left, const float* right, size_t frames, float* out) {
    for (size_t i = 0; i < frames; ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
}

}  // namespace

size_t JackFrameRing::Write(const float* left, const float* right, size_t frames) {
    const uint64_t written = fWritten.load(std::memory_order_relaxed);
    const uint64_t read = fRead.load(std::memory_order_acquire);
    // A stale read position can only understate the room, so unread frames are never overwritten.
    const size_t count = std::min(frames, Capacity() - size_t(written - read));
    // At most two runs, each a plain loop the compiler vectorises.
    const size_t start = size_t(written & fMask);
    // With capacity 8, written 14 and count 5, start is 6: two frames go at the end, three at the
    // front.
    const size_t first = std::min(count, Capacity() - start);
    interleave(left, right, first, &fSamples[2 * start]);
    interleave(left + first, right + first, count - first, fSamples.data());
    fWritten.store(written + count, std::memory_order_release);
    return count;
}

size_t JackFrameRing::Available() const {
    return size_t(fWritten.load(std::memory_order_acquire) - fRead.load(std::memory_order_relaxed));
}

size_t JackFrameRing::Read(float* out, size_t frames) {
    const uint64_t read = fRead.load(std::memory_order_relaxed);
    const uint64_t written = fWritten.load(std::memory_order_acquire);
    const size_t count = std::min(frames, size_t(written - read));
    // At most two runs: up to the end of the storage, then from its start.
    const size_t start = size_t(read & fMask);
    const size_t first = std::min(count, Capacity() - start);
    std::copy_n(&fSamples[2 * start], 2 * first, out);
    std::copy_n(fSamples.data(), 2 * (count - first), out + 2 * first);
    // Stored after the copies, or the producer could overwrite frames still being copied.
    fRead.store(read + count, std::memory_order_release);
    return count;
}

void JackFrameRing::Clear() {
    // Frames written after this load stay readable.
    fRead.store(fWritten.load(std::memory_order_acquire), std::memory_order_release);
}

}  // namespace vuplay
