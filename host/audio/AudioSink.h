// Where the player's blocks go to be heard. The writer thread calls every
// operation but Interrupt(), which any thread may call to end a wait.
#pragma once

#include <cstdint>
#include <string>

#include "host/audio/AudioSource.h"

namespace vuplay {

class AudioSink {
public:
    virtual ~AudioSink() = default;

    // Prepares the output for `rate` frames a second; called before the first
    // block and whenever the rate changes. False with a message on failure.
    virtual bool Open(int rate, std::string* error) = 0;
    // Hands one block over; waits while the output has no room for it (a
    // paced sink waits for the block's turn). False when it failed or was
    // interrupted.
    virtual bool Write(const Block& block, std::string* error) = 0;
    // Microseconds from now until the last frame written is heard.
    virtual int64_t LatencyUsecs() = 0;
    // Waits until everything written has been heard (or Interrupt()).
    virtual void Drain() {}
    // Throws away what is queued and not yet heard, for a quick stop.
    virtual void Flush() {}
    // Ends a wait in Write() or Drain() early; later calls return at once.
    virtual void Interrupt() {}
};

// For a source that is itself real time (live input): a block is heard the
// moment it arrives, so Write() returns at once and nothing is played.
class UnpacedSink : public AudioSink {
public:
    bool Open(int rate, std::string*) override {
        fRate = rate;
        return true;
    }
    bool Write(const Block&, std::string*) override { return true; }
    // The block just read lies one block in the past, its end now: one block
    // of latency puts its start at the current moment.
    int64_t LatencyUsecs() override { return int64_t(kBlockFrames) * 1000000 / fRate; }

private:
    int fRate = 44100;
};

}  // namespace vuplay
