// Sections: the signal's definition (SampleAt, LevelDbAt); the oscillators;
// ReadBlock.
//
// SampleAt defines the signal with about ten transcendental calls a sample.
// ReadBlock gives the very same 16-bit samples for a fraction of that: at
// the start of each block every oscillator is set from the definition's own
// formulas, then turned on by a fixed rotation each frame (a few
// multiplications), and each side's loudness, whose logarithm is a slow
// cosine, follows its quadratic Taylor series over spans of 64 frames by two
// multiplications a frame. The result lies within a tiny bound of what
// SampleAt computes; only
// where that bound straddles a rounding step of the 16-bit conversion (a few
// samples in ten thousand) is the sample computed by SampleAt itself, so that
// the blocks stay identical, bit for bit.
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
constexpr double kChordHz[] = {220.0, 329.63};                  // A3 E4
constexpr double kChordWeights[] = {0.45, 0.3};
constexpr double kPluckWeight = 0.25;
constexpr int64_t kNoteFrames = int64_t(kNoteSeconds * DemoSource::kRate);
// Left swings from -36 dB to -1 dB; right lags by a quarter swing and peaks
// lower, at -6 dB.
constexpr double kFloorDb = -36.0;
constexpr double kSwingDb[] = {35.0, 30.0};
constexpr double kSwingPhase[] = {0.0, 0.25};

// The fraction of a turn of `hz` at `frame`, kept small so that a long run
// stays exact.
double cycles(double hz, int64_t frame) {
    return std::fmod(double(frame) * hz / DemoSource::kRate, 1.0);
}

double tone(double hz, int64_t frame) {
    return std::sin(kTwoPi * cycles(hz, frame));
}

double pluck_decay(int64_t sinceNote) {
    return std::exp(-double(sinceNote) / (kPluckDecaySeconds * DemoSource::kRate));
}

}  // namespace

// ---- the signal's definition ----

double DemoSource::LevelDbAt(int64_t frame, int channel) {
    const double t = double(frame) / kRate;
    const double swing = 0.5 - 0.5 * std::cos(kTwoPi * (t / kSwingSeconds - kSwingPhase[channel]));
    return kFloorDb + kSwingDb[channel] * swing;
}

double DemoSource::SampleAt(int64_t frame, int channel) {
    const int64_t note = frame / kNoteFrames;
    const int64_t sinceNote = frame - note * kNoteFrames;
    const double pluck = tone(kArpeggio[note % 4], sinceNote) * pluck_decay(sinceNote);
    // The chord under the pluck; the weights sum to 1.
    const double music = kChordWeights[0] * tone(kChordHz[0], frame) +
                         kChordWeights[1] * tone(kChordHz[1], frame) + kPluckWeight * pluck;
    return std::pow(10.0, LevelDbAt(frame, channel) / 20.0) * music;
}

// ---- the oscillators ----

namespace {

// cos and sin of an angle that grows by a fixed step each frame.
struct Rotor {
    double c = 1, s = 0;
    double stepC = 1, stepS = 0;

    void Start(double turns, double stepTurns) {
        c = std::cos(kTwoPi * turns);
        s = std::sin(kTwoPi * turns);
        stepC = std::cos(kTwoPi * stepTurns);
        stepS = std::sin(kTwoPi * stepTurns);
    }
    void Step() {
        const double nextC = c * stepC - s * stepS;
        s = s * stepC + c * stepS;
        c = nextC;
    }
};

// Each side's gain over a span: exp(L0 + L1 k + L2 k^2) at frame k of the
// span, by the recurrence g *= q, q *= r.
struct Envelope {
    double gain = 0, ratio = 0, ratioStep = 0;

    // `u` and its first two derivatives by the frame: the cosine that sets
    // the loudness, at the span's first frame.
    void Start(int channel, double u, double du, double d2u) {
        constexpr double kDbToLog = std::numbers::ln10 / 20.0;
        const double half = kDbToLog * kSwingDb[channel] * 0.5;
        const double l0 = kDbToLog * kFloorDb + half * (1.0 - u);
        const double l1 = -half * du;
        const double l2 = -half * d2u * 0.5;
        gain = std::exp(l0);
        ratio = std::exp(l1 + l2);
        ratioStep = std::exp(2.0 * l2);
    }
    void Step() {
        gain *= ratio;
        ratio *= ratioStep;
    }
};

constexpr int kEnvelopeSpan = 64;

// How far the fast value may lie from SampleAt's, in full-scale units: the
// envelope's cubic term over a span (1.2e-9 of the value), the rounding of
// the functions and of the block's rotations, and the definition's own phase
// rounding, which grows with the frame number.
double error_bound(int64_t frame) {
    return 3e-9 + 2e-16 * double(frame);
}

int16_t exact_sample(int64_t frame, int channel) {
    return float_to_int16(float(DemoSource::SampleAt(frame, channel)));
}

}  // namespace

// ---- ReadBlock ----

int DemoSource::ReadBlock(Block& block) {
    Rotor chord[2];
    for (int i = 0; i < 2; ++i) {
        chord[i].Start(cycles(kChordHz[i], fFrame), kChordHz[i] / kRate);
    }
    // The swing's angle: its cosine sets the left side's loudness, its sine
    // the right side's (a quarter turn behind).
    constexpr double kSwingStep = 1.0 / (kSwingSeconds * kRate);
    constexpr double kOmega = kTwoPi * kSwingStep;
    Rotor swing;
    swing.Start(double(fFrame) / kRate / kSwingSeconds, kSwingStep);
    Envelope envelope[2];
    Rotor pluck;
    double decay = 0;
    const double decayStep = pluck_decay(1);

    for (int f = 0; f < kBlockFrames; ++f) {
        const int64_t frame = fFrame + f;
        const int64_t note = frame / kNoteFrames;
        const int64_t sinceNote = frame - note * kNoteFrames;
        if (f == 0 || sinceNote == 0) {
            const double hz = kArpeggio[note % 4];
            pluck.Start(cycles(hz, sinceNote), hz / kRate);
            decay = pluck_decay(sinceNote);
        }
        if (f % kEnvelopeSpan == 0) {
            envelope[0].Start(0, swing.c, -kOmega * swing.s, -kOmega * kOmega * swing.c);
            envelope[1].Start(1, swing.s, kOmega * swing.c, -kOmega * kOmega * swing.s);
        }
        const double music = kChordWeights[0] * chord[0].s + kChordWeights[1] * chord[1].s +
                             kPluckWeight * pluck.s * decay;
        const double bound = error_bound(frame);
        for (int c = 0; c < kBlockChannels; ++c) {
            const double value = envelope[c].gain * music;
            const int16_t low = float_to_int16(float(value - bound));
            const int16_t high = float_to_int16(float(value + bound));
            block[size_t(2 * f + c)] = low == high ? low : exact_sample(frame, c);
            envelope[c].Step();
        }
        chord[0].Step();
        chord[1].Step();
        swing.Step();
        pluck.Step();
        decay *= decayStep;
    }
    fFrame += kBlockFrames;
    return kBlockFrames;
}

}  // namespace vuplay
