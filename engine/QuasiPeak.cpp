#include "engine/QuasiPeak.h"

#include <algorithm>
#include <cmath>

#include "engine/MeterSamples.h"
#include "engine/TruePeak.h"

namespace {

// The two stages' time constants, fitted (the largest error in units of its
// tolerance made smallest, at 44.1, 96 and 192 kHz) to EBU Tech 3205's
// table 2 for Type II: 5 kHz
// bursts of 10 ms read 2 dB (+-0.5) below the steady tone, of 5 ms 4 dB
// (+-0.75), of 1.5 ms 9 dB (+-1), and 10 kHz bursts of 0.5 ms 17 dB (+-2).
// Type I's integration time is half Type II's (5 ms against 10 ms: a 5 ms
// burst reads 2 dB below), so its stages are Type II's at half the time:
// a 10 ms burst then reads 1 dB below, as DIN 45406 asks. vutool measure
// prints every figure beside its requirement, at any rate.
// Returns: DIN 20 dB in 1.5 s, Nordic 20 dB in 1.7 s, Type II 24 dB in 2.8 s.
constexpr double kTypeTwoFast = 1.12004, kTypeTwoSlow = 4.84073;
constexpr QuasiPeakBallistics kDin = {kTypeTwoFast / 2, kTypeTwoSlow / 2, 20.0, 1.5};
constexpr QuasiPeakBallistics kNordic = {kTypeTwoFast / 2, kTypeTwoSlow / 2, 20.0, 1.7};
constexpr QuasiPeakBallistics kTypeTwo = {kTypeTwoFast, kTypeTwoSlow, 24.0, 2.8};

}  // namespace

const QuasiPeakBallistics& quasi_peak_ballistics(MeterType type) {
    switch (type) {
        case MeterType::kPpmDin:
            return kDin;
        case MeterType::kPpmNordic:
            return kNordic;
        default:
            return kTypeTwo;
    }
}

void QuasiPeak::Configure(MeterType type, double rate, float reference) {
    Configure(quasi_peak_ballistics(type), rate, reference);
}

void QuasiPeak::Configure(const QuasiPeakBallistics& b, double rate, float reference) {
    fRate = rate;
    const double steps = TRUE_PEAK_PHASES * rate;
    fFast = 1.0 - std::exp(-1000.0 / (b.fast_ms * steps));
    fSlow = 1.0 - std::exp(-1000.0 / (b.slow_ms * steps));
    fDecay = std::pow(10.0, -(b.return_db / b.return_s) / (20.0 * steps));

    // The reading of a steady 1 kHz sine at the reference level: a stage
    // settles a little below the crest (it returns between them), so the
    // scale is taken from the meter's own steady reading of that tone,
    // 300 ms of it from a start at its crest.
    QuasiPeak probe = *this;
    probe.fScale = 1.0;
    TruePeak filter;
    float tone[DETECTOR_MAX_FRAMES], peaks[TRUE_PEAK_PHASES * DETECTOR_MAX_FRAMES];
    for (auto& stage : probe.fStage) {
        stage[0] = stage[1] = reference;
    }
    const uint64_t total = uint64_t(rate * 0.3);
    float steady = 0;
    for (uint64_t done = 0; done < total;) {
        const uint32_t n = uint32_t(std::min<uint64_t>(DETECTOR_MAX_FRAMES, total - done));
        for (uint32_t i = 0; i < n; ++i) {
            tone[i] = reference * float(std::sin(2 * M_PI * 1000.0 * double(done + i) / rate));
        }
        filter.Run(0, tone, n, peaks);
        float highest[2];
        probe.Process(peaks, peaks, n, highest);
        done += n;
        if (done + uint64_t(rate / 100) >= total) {
            steady = std::max(steady, highest[0]);
        }
    }
    fScale = steady > 0 ? 1.0 / steady : 1.0;
}

void QuasiPeak::Reset() {
    for (auto& stage : fStage) {
        stage[0] = stage[1] = 0;
    }
}

float QuasiPeak::Reading(int channel) const {
    return float(fScale * 0.5 * (fStage[channel][0] + fStage[channel][1]));
}

void QuasiPeak::Process(const float* left, const float* right, uint32_t frames, float highest[2]) {
    const float* channels[2] = {left, right};
    for (int c = 0; c < 2; ++c) {
        const float* u = channels[c];
        double fast = fStage[c][0], slow = fStage[c][1];
        double top = fast + slow;
        for (uint32_t i = 0; i < TRUE_PEAK_PHASES * frames; ++i) {
            fast = fDecay * std::max(fast, fast + fFast * (u[i] - fast));
            slow = fDecay * std::max(slow, slow + fSlow * (u[i] - slow));
            top = std::max(top, fast + slow);
        }
        fStage[c][0] = fast;
        fStage[c][1] = slow;
        highest[c] = float(fScale * 0.5 * top);
    }
}

void QuasiPeak::Silence(uint64_t frames) {
    const double decay = std::pow(fDecay, double(TRUE_PEAK_PHASES * frames));
    for (auto& stage : fStage) {
        stage[0] *= decay;
        stage[1] *= decay;
    }
}
