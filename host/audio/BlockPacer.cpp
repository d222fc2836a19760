#include "host/audio/BlockPacer.h"

#include "host/audio/AudioSource.h"

namespace vuplay {

namespace {

constexpr int64_t kNanosPerSecond = 1000000000;

// frames / rate seconds in nanoseconds without overflow for any run shorter
// than centuries: whole seconds and the remainder apart.
int64_t frames_to_ns(int64_t frames, int rate) {
    const int64_t seconds = frames / rate;
    const int64_t rest = frames % rate;
    return seconds * kNanosPerSecond + rest * kNanosPerSecond / rate;
}

}  // namespace

int64_t block_duration_ns(int rate) {
    return frames_to_ns(kBlockFrames, rate);
}

BlockPacer::BlockPacer(int rate, TimePoint start) : fRate(rate > 0 ? rate : 1), fStart(start) {}

BlockPacer::TimePoint BlockPacer::Deadline(int64_t index) const {
    return fStart + std::chrono::nanoseconds(frames_to_ns(index * kBlockFrames, fRate));
}

BlockPacer::TimePoint BlockPacer::Next(TimePoint now, int frames) {
    TimePoint due = fStart + std::chrono::nanoseconds(frames_to_ns(fFrames, fRate));
    if (now - due > kMaxLag) {
        fStart = now;
        fFrames = 0;
        ++fRestarts;
        due = fStart;
    }
    fFrames += frames;
    return due;
}

BlockPacer::TimePoint BlockPacer::End() const {
    return fStart + std::chrono::nanoseconds(frames_to_ns(fFrames, fRate));
}

}  // namespace vuplay
