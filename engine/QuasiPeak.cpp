#include "engine/QuasiPeak.h"

#include <xmmintrin.h>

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
    fRunReturn = std::pow(fDecay, double(TRUE_PEAK_PHASES * RUN));
    for (uint32_t i = 0; i <= TRUE_PEAK_PHASES * RUN; ++i) {
        fReturn[i] = std::pow(fDecay, double(i));
        if (i < TRUE_PEAK_PHASES * RUN) {
            fUndo[i] = float(1.0 / fReturn[i]);
        }
    }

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
    BeginBlock();
    Charge(0, left, frames);
    Charge(1, right, frames);
    highest[0] = Highest(0);
    highest[1] = Highest(1);
}

void QuasiPeak::BeginBlock() {
    for (int c = 0; c < 2; ++c) {
        fTop[c] = fStage[c][0] + fStage[c][1];
    }
}

float QuasiPeak::Highest(int channel) const {
    return float(fScale * 0.5 * fTop[channel]);
}

// A step is z = max(d z, d (1 - k) z + d k u): it charges only where u is
// above z, and z never falls below its start times d^i. So a step i of a
// run at which u_i d^-i is not above the smaller stage's start cannot charge
// either stage: there both stages only return. Only the other steps are
// taken one by one, each stage brought to the step by its return since the
// last one it took; the return over the rest is one multiplication. The
// same readings as every step taken in turn (to their rounding), and for a
// steady tone a tenth of the steps: only the crests.
void QuasiPeak::Charge(int channel, const float* u, uint32_t frames) {
    double* stage = fStage[channel];
    double& top = fTop[channel];
    const double k[2] = {fFast, fSlow};
    uint32_t done = 0;
    const uint32_t steps = TRUE_PEAK_PHASES * frames;
    while (done < steps) {
        const uint32_t run = std::min<uint32_t>(steps - done, TRUE_PEAK_PHASES * RUN);
        const float* x = u + done;
        // The steps that can charge: u_i d^-i above the smaller start
        // (lowered by a part in a million for the product's rounding).
        const __m128 floor_now = _mm_set1_ps(float(std::min(stage[0], stage[1]) * (1 - 1e-6)));
        uint64_t can[2] = {0, 0};
        // Four steps a compare: a run is whole samples, four steps each.
        for (uint32_t i = 0; i < run; i += 4) {
            const __m128 v = _mm_mul_ps(_mm_loadu_ps(x + i), _mm_loadu_ps(fUndo + i));
            const uint64_t bits = uint64_t(_mm_movemask_ps(_mm_cmpgt_ps(v, floor_now)));
            can[i >> 6] |= bits << (i & 63);
        }
        uint32_t at[2] = {0, 0};  // the step each stage's value stands at
        for (int word = 0; word < 2; ++word) {
            while (can[word] != 0) {
                const uint32_t i = uint32_t(word * 64 + __builtin_ctzll(can[word]));
                can[word] &= can[word] - 1;
                bool charged = false;
                for (int s = 0; s < 2; ++s) {
                    const double z = stage[s] * fReturn[i - at[s]];
                    const double charge = fDecay * (z + k[s] * (double(x[i]) - z));
                    if (charge > fDecay * z) {
                        stage[s] = charge;
                        at[s] = i + 1;
                        charged = true;
                    }
                }
                if (charged) {
                    top = std::max(
                        top, stage[0] * fReturn[i + 1 - at[0]] + stage[1] * fReturn[i + 1 - at[1]]);
                }
            }
        }
        for (int s = 0; s < 2; ++s) {
            stage[s] *= fReturn[run - at[s]];
        }
        done += run;
    }
}

bool QuasiPeak::ReturnIfBelow(int channel, float bound, uint32_t frames) {
    const double back =
        frames == RUN ? fRunReturn : std::pow(fDecay, double(TRUE_PEAK_PHASES * frames));
    double* stage = fStage[channel];
    if (double(bound) > std::min(stage[0], stage[1]) * back) {
        return false;
    }
    stage[0] *= back;
    stage[1] *= back;
    return true;
}

void QuasiPeak::Silence(uint64_t frames) {
    const double decay = std::pow(fDecay, double(TRUE_PEAK_PHASES * frames));
    for (auto& stage : fStage) {
        stage[0] *= decay;
        stage[1] *= decay;
    }
}
