#include "engine/TruePeak.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/MeterSamples.h"

// ITU-R BS.1770-4, Annex 2, the example interpolating filter: 48 taps, four
// phases of 12, every coefficient a multiple of 2^-16.
// Declared extern in the header, so of external linkage; constexpr here for
// the folded form below.
constexpr float TRUE_PEAK_FILTER[TRUE_PEAK_PHASES][TRUE_PEAK_TAPS] = {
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

constexpr int kHistory = TRUE_PEAK_HISTORY;

float gain_bound() {
    float largest = 0;
    for (const auto& phase : TRUE_PEAK_FILTER) {
        float sum = 0;
        for (float h : phase) {
            sum += std::fabs(h);
        }
        largest = std::max(largest, sum);
    }
    return largest * 1.0001f;  // above every rounding of the sums
}

// Output n of phase p is the sum over taps k of h[p][k] x[n - k]. The plain
// form, for CPUs without AVX2.
void filter_plain(const float* x, uint32_t from, uint32_t count, float* out) {
    for (uint32_t i = 0; i < count; ++i) {
        const float* at = x + from + i;
        for (int p = 0; p < TRUE_PEAK_PHASES; ++p) {
            float acc = 0;
            for (int k = 0; k < TRUE_PEAK_TAPS; ++k) {
                acc += TRUE_PEAK_FILTER[p][k] * at[-k];
            }
            out[TRUE_PEAK_PHASES * i + uint32_t(p)] = std::fabs(acc);
        }
    }
}

// The largest output of the plain form.
float largest_plain(const float* x, uint32_t from, uint32_t count) {
    float largest = 0;
    float four[TRUE_PEAK_PHASES];
    for (uint32_t i = 0; i < count; ++i) {
        filter_plain(x, from + i, 1, four);
        for (float m : four) {
            largest = std::max(largest, m);
        }
    }
    return largest;
}

// The filter folded: phases 3 and 2 are phases 0 and 1 reversed, so with
// a_k = x[n - k] and b_k = x[n - 11 + k] (k = 0 .. 5), the outputs of a pair
// of mirrored phases are S + D and S - D, where
//   S = sum of (h[k] + h[11 - k]) / 2 (a_k + b_k),
//   D = sum of (h[k] - h[11 - k]) / 2 (a_k - b_k):
// 24 multiply-adds a sample where the plain form takes 48 (the halves are
// exact: every coefficient is a multiple of 2^-16), and the larger
// magnitude of the pair is |S| + |D|. [pair][k]: pair 0 is phases 0 and 3,
// pair 1 phases 1 and 2.
struct FoldedFilter {
    float sum[2][6];
    float diff[2][6];
};

constexpr FoldedFilter fold() {
    FoldedFilter f{};
    for (int pair = 0; pair < 2; ++pair) {
        for (int k = 0; k < 6; ++k) {
            const float a = TRUE_PEAK_FILTER[pair][k];
            const float b = TRUE_PEAK_FILTER[pair][TRUE_PEAK_TAPS - 1 - k];
            f.sum[pair][k] = (a + b) / 2;
            f.diff[pair][k] = (a - b) / 2;
        }
    }
    return f;
}
constexpr FoldedFilter kFolded = fold();

// S and D of both pairs for eight outputs, samples at[0 .. 7] entering:
// each sum in two halves (even and odd k), so that no chain of dependent
// multiply-adds is longer than three.
struct Folded8 {
    __m256 sum[2], diff[2];
};

[[gnu::target("avx2,fma"), gnu::always_inline]] inline Folded8 folded8(const float* at) {
    __m256 acc[2][2][2];  // [sum or diff][pair][half]
    for (auto& a : acc) {
        for (auto& b : a) {
            b[0] = b[1] = _mm256_setzero_ps();
        }
    }
    for (int k = 0; k < 6; ++k) {
        const __m256 a = _mm256_loadu_ps(at - k);
        const __m256 b = _mm256_loadu_ps(at - (TRUE_PEAK_TAPS - 1 - k));
        const __m256 s = _mm256_add_ps(a, b);
        const __m256 d = _mm256_sub_ps(a, b);
        for (int pair = 0; pair < 2; ++pair) {
            __m256& sum = acc[0][pair][k & 1];
            __m256& diff = acc[1][pair][k & 1];
            sum = _mm256_fmadd_ps(_mm256_set1_ps(kFolded.sum[pair][k]), s, sum);
            diff = _mm256_fmadd_ps(_mm256_set1_ps(kFolded.diff[pair][k]), d, diff);
        }
    }
    Folded8 f;
    for (int pair = 0; pair < 2; ++pair) {
        f.sum[pair] = _mm256_add_ps(acc[0][pair][0], acc[0][pair][1]);
        f.diff[pair] = _mm256_add_ps(acc[1][pair][0], acc[1][pair][1]);
    }
    return f;
}

// Eight outputs at a time through the folded filter, then the four phases'
// vectors turned into time order.
[[gnu::target("avx2,fma")]] void filter_avx2(const float* x, uint32_t from, uint32_t count,
                                             float* out) {
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const Folded8 f = folded8(x + from + i);
        __m256 acc[TRUE_PEAK_PHASES] = {
            _mm256_add_ps(f.sum[0], f.diff[0]), _mm256_add_ps(f.sum[1], f.diff[1]),
            _mm256_sub_ps(f.sum[1], f.diff[1]), _mm256_sub_ps(f.sum[0], f.diff[0])};
        for (__m256& a : acc) {
            a = _mm256_and_ps(a, magnitude);
        }
        const __m256 t0 = _mm256_unpacklo_ps(acc[0], acc[1]);
        const __m256 t1 = _mm256_unpackhi_ps(acc[0], acc[1]);
        const __m256 t2 = _mm256_unpacklo_ps(acc[2], acc[3]);
        const __m256 t3 = _mm256_unpackhi_ps(acc[2], acc[3]);
        const __m256 u0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 u1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 u2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 u3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
        float* o = out + TRUE_PEAK_PHASES * i;
        _mm256_storeu_ps(o, _mm256_permute2f128_ps(u0, u1, 0x20));
        _mm256_storeu_ps(o + 8, _mm256_permute2f128_ps(u2, u3, 0x20));
        _mm256_storeu_ps(o + 16, _mm256_permute2f128_ps(u0, u1, 0x31));
        _mm256_storeu_ps(o + 24, _mm256_permute2f128_ps(u2, u3, 0x31));
    }
    filter_plain(x, from + i, count - i, out + TRUE_PEAK_PHASES * i);
}

// The largest output alone: |S| + |D| of each pair, no reordering.
[[gnu::target("avx2,fma")]] float largest_avx2(const float* x, uint32_t from, uint32_t count) {
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    __m256 top = _mm256_setzero_ps();
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const Folded8 f = folded8(x + from + i);
        for (int pair = 0; pair < 2; ++pair) {
            top = _mm256_max_ps(top, _mm256_add_ps(_mm256_and_ps(f.sum[pair], magnitude),
                                                   _mm256_and_ps(f.diff[pair], magnitude)));
        }
    }
    __m128 v = _mm_max_ps(_mm256_castps256_ps128(top), _mm256_extractf128_ps(top, 1));
    v = _mm_max_ps(v, _mm_movehl_ps(v, v));
    v = _mm_max_ss(v, _mm_shuffle_ps(v, v, 1));
    return std::max(_mm_cvtss_f32(v), largest_plain(x, from + i, count - i));
}

}  // namespace

const float TRUE_PEAK_GAIN_BOUND = gain_bound();

void TruePeak::Reset() {
    std::memset(fHistory, 0, sizeof fHistory);
}

void TruePeak::Window(int channel, const float* samples, uint32_t frames, float* window) const {
    std::memcpy(window, fHistory[channel], sizeof fHistory[channel]);
    std::memcpy(window + kHistory, samples, frames * sizeof(float));
}

void TruePeak::Keep(int channel, const float* window, uint32_t frames) {
    std::memcpy(fHistory[channel], window + frames, sizeof fHistory[channel]);
}

void TruePeak::KeepLast(int channel, const float* samples, uint32_t frames) {
    float* kept = fHistory[channel];
    if (frames >= uint32_t(kHistory)) {
        std::memcpy(kept, samples + frames - kHistory, sizeof fHistory[channel]);
        return;
    }
    std::memmove(kept, kept + frames, (kHistory - frames) * sizeof(float));
    std::memcpy(kept + kHistory - frames, samples, frames * sizeof(float));
}

float TruePeak::KeptLargest(int channel) const {
    return largest_magnitude(fHistory[channel], kHistory);
}

void TruePeak::Filter(const float* window, uint32_t from, uint32_t count, float* out) {
    if (detector_avx2()) {
        filter_avx2(window + kHistory, from, count, out);
    } else {
        filter_plain(window + kHistory, from, count, out);
    }
}

float TruePeak::Largest(const float* window, uint32_t from, uint32_t count) {
    if (detector_avx2()) {
        return largest_avx2(window + kHistory, from, count);
    }
    return largest_plain(window + kHistory, from, count);
}

void TruePeak::Run(int channel, const float* samples, uint32_t frames, float* magnitudes) {
    float window[kHistory + DETECTOR_MAX_FRAMES];
    Window(channel, samples, frames, window);
    Filter(window, 0, frames, magnitudes);
    Keep(channel, window, frames);
}
