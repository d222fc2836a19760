// A silent output paced by the steady clock: each Write() waits for its
// block's deadline (see BlockPacer), so the blocks are "heard" at exactly the
// rate the sound card would play them. Used without a sound server and with
// --no-audio.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

#include "host/audio/AudioSink.h"
#include "host/audio/BlockPacer.h"

namespace vuplay {

class ClockSink : public AudioSink {
public:
    bool Open(int rate, std::string* error) override;
    bool Write(const Block& block, std::string* error) override;
    // A block written is being heard from now on: its end lies one block ahead.
    int64_t LatencyUsecs() override;
    // Nothing is queued; the schedule starts afresh with the next block, so
    // that blocks after a pause are not rushed to catch up.
    void Flush() override { fPacer.reset(); }
    void Interrupt() override;

private:
    int fRate = 44100;
    std::optional<BlockPacer> fPacer;  // writer thread only
    std::mutex fLock;                  // guards fInterrupted for the wait
    std::condition_variable fWake;
    bool fInterrupted = false;
};

}  // namespace vuplay
