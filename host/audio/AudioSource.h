// What every input of the player produces: 16-bit interleaved stereo, left
// first, in blocks of 1024 frames at the source's own rate. Files, the demo
// signal and live input are sources; the player pulls blocks from one thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

namespace vuplay {

constexpr int kBlockFrames = 1024;
constexpr int kBlockChannels = 2;
constexpr int kBlockSamples = kBlockFrames * kBlockChannels;

using Block = std::array<int16_t, kBlockSamples>;

class AudioSource {
public:
    virtual ~AudioSource() = default;

    // Fills `block` and returns how many of its frames came from the input
    // (1 to 1024; the rest is silence). Returns 0 at the end, and the block
    // is then left alone. A live source waits here until a block is there.
    virtual int ReadBlock(Block& block) = 0;

    virtual int SampleRate() const = 0;
    // Frames in the whole input, or -1 when unknown or endless.
    virtual int64_t TotalFrames() const { return -1; }
    // What the user sees in the progress line: a file name, "demo", a source.
    virtual std::string Name() const = 0;
    // After the end: why the input ended early (a truncated or damaged file),
    // or empty when it ended as it should.
    virtual std::string Problem() const { return {}; }
    // Any thread: ends a wait in ReadBlock() (a live source waiting for its
    // next block), which then returns 0; later reads return 0 at once. A
    // source that never waits long needs nothing here.
    virtual void Interrupt() {}

    // Whether Seek() can work: a file on disk, the demo; not a pipe.
    virtual bool CanSeek() const { return false; }
    // Moves the next block's start to `frame` (within 0 to TotalFrames());
    // false, and nothing moved, when it cannot.
    virtual bool Seek(int64_t /*frame*/) { return false; }
    // A real-time input (live capture): its blocks come whether or not they
    // are read, so it is read even while playback is paused.
    virtual bool Live() const { return false; }
    // A live source whose ReadBlock() sleeps to a timer of its own until the
    // next block is there (JACK: the cycle that completes it): when that
    // timer will fire, so that other timers may ride on the wake-up. max()
    // when it waits for another thread's word instead, or cannot tell.
    virtual std::chrono::steady_clock::time_point NextBlockDue() const {
        return std::chrono::steady_clock::time_point::max();
    }
    // A live source that knows it: when the first frame of the block just
    // read is heard (a sink's monitor hands a block out before the sink
    // plays it, by the sink's latency, 150 to 250 ms on a Bluetooth
    // headset). time_point{} when not known: the block is heard as it is
    // read. The reader's thread, right after ReadBlock().
    virtual std::chrono::steady_clock::time_point LastBlockHeardAt() const { return {}; }
};

}  // namespace vuplay
