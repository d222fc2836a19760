// The built-in test signal: a steady A-minor chord with a plucked arpeggio
// over it (a note every quarter second), its loudness swinging slowly across
// the meter's scale, left and right out of step and to different peaks, so
// both needles visibly leave the rest position and move apart. The same
// sample index always gives the same sample: it is fully deterministic.
#pragma once

#include <cstdint>

#include "host/audio/AudioSource.h"

namespace vuplay {

class DemoSource : public AudioSource {
public:
    static constexpr int kRate = 44100;
    // One full swing of each side's loudness.
    static constexpr double kSwingSeconds = 6.0;

    // The signal from `firstFrame` on (0: its start).
    explicit DemoSource(int64_t firstFrame = 0) : fFrame(firstFrame) {}

    int ReadBlock(Block& block) override;
    int SampleRate() const override { return kRate; }
    std::string Name() const override { return "demo"; }
    bool CanSeek() const override { return true; }
    bool Seek(int64_t frame) override {
        fFrame = frame < 0 ? 0 : frame;
        return true;
    }

    // Sample `frame` of channel 0 (left) or 1 (right), full scale 1.0: the
    // signal's definition. ReadBlock gives exactly its samples, rounded to
    // 16 bits, at a small part of its cost.
    static double SampleAt(int64_t frame, int channel);
    // The loudness envelope in dB below full scale at `frame`.
    static double LevelDbAt(int64_t frame, int channel);

private:
    int64_t fFrame;
};

}  // namespace vuplay
