#include "engine/TruePeak.h"

#include <cmath>
#include <cstring>

#include "engine/MeterSamples.h"
#include "engine/VectorClones.h"

// ITU-R BS.1770-4, Annex 2, the example interpolating filter: 48 taps, four
// phases of 12, every coefficient a multiple of 2^-16.
const float TRUE_PEAK_FILTER[TRUE_PEAK_PHASES][TRUE_PEAK_TAPS] = {
    {0.0017089843750f, 0.0109863281250f, -0.0196533203125f, 0.0332031250000f, -0.0594482421875f,
     0.1373291015625f, 0.9721679687500f, -0.1022949218750f, 0.0476074218750f, -0.0266113281250f,
     0.0148925781250f, -0.0083007812500f},
    {-0.0291748046875f, 0.0292968750000f, -0.0517578125000f, 0.0891113281250f, -0.1665039062500f,
     0.4650878906250f, 0.7797851562500f, -0.2003173828125f, 0.1015625000000f, -0.0582275390625f,
     0.0330810546875f, -0.0189208984375f},
    {-0.0189208984375f, 0.0330810546875f, -0.0582275390625f, 0.1015625000000f, -0.2003173828125f,
     0.7797851562500f, 0.4650878906250f, -0.1665039062500f, 0.0891113281250f, -0.0517578125000f,
     0.0292968750000f, -0.0291748046875f},
    {-0.0083007812500f, 0.0148925781250f, -0.0266113281250f, 0.0476074218750f, -0.1022949218750f,
     0.9721679687500f, 0.1373291015625f, -0.0594482421875f, 0.0332031250000f, -0.0196533203125f,
     0.0109863281250f, 0.0017089843750f},
};

namespace {

constexpr int kHistory = TRUE_PEAK_TAPS - 1;

// Output n of phase p is the sum over taps k of h[p][k] x[n - k]: for each
// tap, one multiply-add over a run of outputs (a contiguous window of x),
// which GCC vectorises across n.
VU_VECTOR_CLONES void filter_magnitudes(const float* __restrict x, uint32_t frames,
                                        float* __restrict out) {
    // x[-kHistory .. frames - 1] are valid.
    constexpr uint32_t kRun = 64;
    float acc[kRun];
    for (uint32_t start = 0; start < frames; start += kRun) {
        const uint32_t n = frames - start < kRun ? frames - start : kRun;
        for (int p = 0; p < TRUE_PEAK_PHASES; ++p) {
            for (uint32_t i = 0; i < kRun; ++i) {
                acc[i] = 0.0f;
            }
            for (int k = 0; k < TRUE_PEAK_TAPS; ++k) {
                const float h = TRUE_PEAK_FILTER[p][k];
                const float* from = x + start - k;
                for (uint32_t i = 0; i < n; ++i) {
                    acc[i] += h * from[i];
                }
            }
            for (uint32_t i = 0; i < n; ++i) {
                out[TRUE_PEAK_PHASES * (start + i) + uint32_t(p)] = std::fabs(acc[i]);
            }
        }
    }
}

}  // namespace

void TruePeak::Reset() {
    std::memset(fHistory, 0, sizeof fHistory);
}

void TruePeak::Run(int channel, const float* samples, uint32_t frames, float* magnitudes) {
    // The history and the block side by side, so the filter reads one
    // contiguous window.
    float window[kHistory + DETECTOR_MAX_FRAMES];
    std::memcpy(window, fHistory[channel], sizeof fHistory[channel]);
    std::memcpy(window + kHistory, samples, frames * sizeof(float));
    filter_magnitudes(window + kHistory, frames, magnitudes);
    std::memcpy(fHistory[channel], window + frames, sizeof fHistory[channel]);
}
