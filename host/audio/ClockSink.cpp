#include "host/audio/ClockSink.h"

#include <algorithm>

namespace vuplay {

bool ClockSink::Open(int rate, std::string*) {
    fRate = rate > 0 ? rate : 44100;
    // A new rate starts a new schedule from now; the old one had run out.
    fPacer.emplace(fRate, BlockPacer::Clock::now());
    fWrittenEnd = BlockPacer::Clock::now();
    return true;
}

// Takes all the frames at once (they are only scheduled), once the buffer
// has room for them, so that a writer of several blocks wakes once for them.
int64_t ClockSink::WriteSome(const int16_t*, int64_t frames, std::string*) {
    if (!fPacer) {
        Open(fRate, nullptr);
    }
    const auto blockDuration = std::chrono::nanoseconds(block_duration_ns(fRate));
    const int64_t blocks =
        std::clamp<int64_t>((frames + kBlockFrames - 1) / kBlockFrames, 1, kLeadBlocks);
    const BlockPacer::TimePoint roomAt = fWrittenEnd - (kLeadBlocks - blocks) * blockDuration;
    while (BlockPacer::Clock::now() < roomAt) {
        if (fInterrupted.load(std::memory_order_acquire)) {
            return -1;
        }
        if (fWoken.exchange(false, std::memory_order_acq_rel)) {
            return 0;
        }
        fWake.WaitUntil(roomAt);
    }
    if (fInterrupted.load(std::memory_order_acquire)) {
        return -1;
    }
    // A short block (a file's last) lasts as long as its own frames.
    const int64_t taken = std::min(frames, blocks * kBlockFrames);
    for (int64_t done = 0; done < taken; done += kBlockFrames) {
        fPacer->Next(BlockPacer::Clock::now(), int(std::min<int64_t>(kBlockFrames, taken - done)));
        fWrittenEnd = fPacer->End();
    }
    return taken;
}

int64_t ClockSink::LatencyUsecs() {
    const auto ahead = fWrittenEnd - BlockPacer::Clock::now();
    return std::max<int64_t>(0,
                             std::chrono::duration_cast<std::chrono::microseconds>(ahead).count());
}

void ClockSink::Wake() {
    fWoken.store(true, std::memory_order_release);
    fWake.Signal();
}

void ClockSink::Interrupt() {
    fInterrupted.store(true, std::memory_order_release);
    fWake.Signal();
}

}  // namespace vuplay
