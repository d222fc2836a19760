// A silent output paced by the steady clock, as a sound card with a buffer of
// kLeadBlocks would play: block n is heard at its deadline (see BlockPacer),
// and a write waits only while the buffer is full.
// Used without a sound server and with --no-audio.
#pragma once

#include <atomic>
#include <optional>

#include "host/audio/AudioSink.h"
#include "host/audio/BlockPacer.h"
#include "host/audio/Wakeup.h"

namespace vuplay {

class ClockSink : public AudioSink {
public:
    static constexpr int kLeadBlocks = 16;
    static constexpr int kBlocksPerWrite = 8;

    bool Open(int rate, std::string* error) override;
    int64_t WriteSome(const int16_t* samples, int64_t frames, std::string* error) override;
    int BlocksPerWrite() const override { return kBlocksPerWrite; }
    // Until the end of the last block written is due.
    int64_t LatencyUsecs() override;
    // Nothing is queued; the schedule starts afresh with the next block, so
    // that blocks after a pause are not rushed to catch up.
    void Flush() override { fPacer.reset(); }
    void Wake() override;
    void Interrupt() override;

private:
    int fRate = 44100;
    std::optional<BlockPacer> fPacer;   // writer thread only
    BlockPacer::TimePoint fWrittenEnd;  // writer thread only
    std::atomic<bool> fInterrupted{false};
    std::atomic<bool> fWoken{false};
    Wakeup fWake;
};

}  // namespace vuplay
