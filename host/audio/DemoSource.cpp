#include "host/audio/DemoSource.h"

#include <cmath>
#include <numbers>

#include "host/audio/StereoMix.h"

namespace vuplay {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kNoteSeconds = 0.25;
constexpr double kPluckDecaySeconds = 0.15;
constexpr double kArpeggio[] = {440.0, 523.25, 659.26, 880.0};  // A4 C5 E5 A5

// sin(2 pi f t) for t = frame / rate, keeping the phase small so a long run
// stays exact.
double tone(double hz, int64_t frame) {
    const double cycles = std::fmod(double(frame) * hz / DemoSource::kRate, 1.0);
    return std::sin(kTwoPi * cycles);
}

}  // namespace

double DemoSource::LevelDbAt(int64_t frame, int channel) {
    const double t = double(frame) / kRate;
    // Left swings from -36 dB to -1 dB; right lags by a quarter swing and
    // peaks lower, at -6 dB.
    const double phase = channel == 0 ? 0.0 : 0.25;
    const double top = channel == 0 ? 35.0 : 30.0;
    const double swing = 0.5 - 0.5 * std::cos(kTwoPi * (t / kSwingSeconds - phase));
    return -36.0 + top * swing;
}

double DemoSource::SampleAt(int64_t frame, int channel) {
    const int64_t noteFrames = int64_t(kNoteSeconds * kRate);
    const int64_t note = frame / noteFrames;
    const int64_t sinceNote = frame - note * noteFrames;
    const double pluckHz = kArpeggio[note % 4];
    const double pluck =
        tone(pluckHz, sinceNote) * std::exp(-double(sinceNote) / (kPluckDecaySeconds * kRate));
    // The chord: A3 and E4 under the pluck; the weights sum to 1.
    const double music = 0.45 * tone(220.0, frame) + 0.3 * tone(329.63, frame) + 0.25 * pluck;
    return std::pow(10.0, LevelDbAt(frame, channel) / 20.0) * music;
}

int DemoSource::ReadBlock(Block& block) {
    for (int f = 0; f < kBlockFrames; ++f) {
        for (int c = 0; c < kBlockChannels; ++c) {
            block[size_t(2 * f + c)] = float_to_int16(float(SampleAt(fFrame + f, c)));
        }
    }
    fFrame += kBlockFrames;
    return kBlockFrames;
}

}  // namespace vuplay
