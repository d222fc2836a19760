#include "host/audio/ClockSink.h"

namespace vuplay {

bool ClockSink::Open(int rate, std::string*) {
    fRate = rate > 0 ? rate : 44100;
    // A new rate starts a new schedule from now; the old one had run out.
    fPacer.emplace(fRate, BlockPacer::Clock::now());
    return true;
}

bool ClockSink::Write(const Block&, std::string*) {
    if (!fPacer) {
        fPacer.emplace(fRate, BlockPacer::Clock::now());
    }
    const BlockPacer::TimePoint due = fPacer->Next(BlockPacer::Clock::now());
    std::unique_lock lock(fLock);
    fWake.wait_until(lock, due, [this] { return fInterrupted; });
    return !fInterrupted;
}

int64_t ClockSink::LatencyUsecs() {
    return block_duration_ns(fRate) / 1000;
}

void ClockSink::Interrupt() {
    {
        std::lock_guard lock(fLock);
        fInterrupted = true;
    }
    fWake.notify_all();
}

}  // namespace vuplay
