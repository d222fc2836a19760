// A lock-free ring of stereo float frames between one producer and one
// consumer: the JACK process thread stores each period's two port buffers in
// it, the player's reader thread takes them out a block at a time. Neither
// side ever waits, allocates or calls the system: the storage is allocated
// once, when the ring is made, and the two positions are atomics, each
// written by one side only (release) and read by the other (acquire), which
// also orders the samples themselves between the threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vuplay {

class JackFrameRing {
public:
    // Room for at least `frames` frames, rounded up to a power of two.
    explicit JackFrameRing(size_t frames);

    size_t Capacity() const { return fMask + 1; }

    // Producer: stores `frames` frames, interleaving `left` and `right`, or
    // as many as there is room for; returns how many it stored.
    size_t Write(const float* left, const float* right, size_t frames);

    // Consumer: how many frames are stored.
    size_t Available() const;
    // Consumer: moves up to `frames` frames, interleaved left first, into
    // `out`; returns how many it moved.
    size_t Read(float* out, size_t frames);
    // Consumer: drops every frame stored so far.
    void Clear();

private:
    std::vector<float> fSamples;  // two a frame
    size_t fMask;
    // Frames ever written and ever read; they only grow. Apart, so that the
    // two threads do not share a cache line.
    alignas(64) std::atomic<uint64_t> fWritten{0};
    alignas(64) std::atomic<uint64_t> fRead{0};
};

}  // namespace vuplay
