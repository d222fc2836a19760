#include "engine/VuBallistics.h"

#include <algorithm>
#include <cmath>

#include <immintrin.h>

namespace {

using Matrix = double[2][2];

void multiply(const Matrix a, const Matrix b, Matrix out) {
    double r[2][2];
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j];
        }
    }
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            out[i][j] = r[i][j];
        }
    }
}

// The two dot products of every whole run of one channel: its samples'
// magnitudes with both weight rows. sums[0][r] and sums[1][r] for run r.
constexpr int N = VuBallistics::SUB_BLOCK;

void run_sums_sse2(const float* u, uint32_t runs, const float* w0, const float* w1, float* sums0,
                   float* sums1) {
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    for (uint32_t r = 0; r < runs; ++r) {
        __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
        for (int j = 0; j < N; j += 4) {
            const __m128 x = _mm_and_ps(_mm_loadu_ps(u + r * N + j), magnitude);
            a = _mm_add_ps(a, _mm_mul_ps(_mm_load_ps(w0 + j), x));
            b = _mm_add_ps(b, _mm_mul_ps(_mm_load_ps(w1 + j), x));
        }
        // Both horizontal sums at once: (a0+a2, b0+b2, a1+a3, b1+b3).
        const __m128 lo = _mm_unpacklo_ps(a, b), hi = _mm_unpackhi_ps(a, b);
        const __m128 s = _mm_add_ps(lo, hi);
        const __m128 t = _mm_add_ps(s, _mm_movehl_ps(s, s));
        sums0[r] = _mm_cvtss_f32(t);
        sums1[r] = _mm_cvtss_f32(_mm_shuffle_ps(t, t, 1));
    }
}

[[gnu::target("avx2,fma")]] void run_sums_avx2(const float* u, uint32_t runs, const float* w0,
                                               const float* w1, float* sums0, float* sums1) {
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    for (uint32_t r = 0; r < runs; ++r) {
        __m256 a = _mm256_setzero_ps(), b = _mm256_setzero_ps();
        for (int j = 0; j < N; j += 8) {
            const __m256 x = _mm256_and_ps(_mm256_loadu_ps(u + r * N + j), magnitude);
            a = _mm256_fmadd_ps(_mm256_load_ps(w0 + j), x, a);
            b = _mm256_fmadd_ps(_mm256_load_ps(w1 + j), x, b);
        }
        const __m128 a4 = _mm_add_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
        const __m128 b4 = _mm_add_ps(_mm256_castps256_ps128(b), _mm256_extractf128_ps(b, 1));
        const __m128 lo = _mm_unpacklo_ps(a4, b4), hi = _mm_unpackhi_ps(a4, b4);
        const __m128 s = _mm_add_ps(lo, hi);
        const __m128 t = _mm_add_ps(s, _mm_movehl_ps(s, s));
        sums0[r] = _mm_cvtss_f32(t);
        sums1[r] = _mm_cvtss_f32(_mm_shuffle_ps(t, t, 1));
    }
}

// Both channels' run sums straight from interleaved 16-bit frames, eight
// frames a load: each 32-bit lane holds a frame, left in its low half; the
// halves sign-extended, their magnitudes taken as integers (exact, -32768
// too), converted and multiplied into both weight rows per channel. The
// channels' largest magnitudes come along.
[[gnu::target("avx2,fma")]] void interleaved_sums_avx2(
    const int16_t* samples, uint32_t runs, const float* w0, const float* w1,
    float (*sums)[2][DETECTOR_MAX_FRAMES / VuBallistics::SUB_BLOCK], int32_t largest[2]) {
    __m256i top_l = _mm256_setzero_si256(), top_r = _mm256_setzero_si256();
    for (uint32_t r = 0; r < runs; ++r) {
        __m256 l0 = _mm256_setzero_ps(), l1 = _mm256_setzero_ps();
        __m256 r0 = _mm256_setzero_ps(), r1 = _mm256_setzero_ps();
        const int16_t* at = samples + 2 * r * N;
        for (int j = 0; j < N; j += 8) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 2 * j));
            const __m256i left = _mm256_abs_epi32(_mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16));
            const __m256i right = _mm256_abs_epi32(_mm256_srai_epi32(v, 16));
            top_l = _mm256_max_epi32(top_l, left);
            top_r = _mm256_max_epi32(top_r, right);
            const __m256 fl = _mm256_cvtepi32_ps(left), fr = _mm256_cvtepi32_ps(right);
            const __m256 a = _mm256_load_ps(w0 + j), b = _mm256_load_ps(w1 + j);
            l0 = _mm256_fmadd_ps(a, fl, l0);
            l1 = _mm256_fmadd_ps(b, fl, l1);
            r0 = _mm256_fmadd_ps(a, fr, r0);
            r1 = _mm256_fmadd_ps(b, fr, r1);
        }
        // Four horizontal sums at once.
        const __m256 s01 = _mm256_hadd_ps(l0, l1), s23 = _mm256_hadd_ps(r0, r1);
        const __m256 s = _mm256_hadd_ps(s01, s23);  // per 128-bit half: l0 l1 r0 r1
        const __m128 t = _mm_add_ps(_mm256_castps256_ps128(s), _mm256_extractf128_ps(s, 1));
        alignas(16) float four[4];
        _mm_store_ps(four, t);
        sums[0][0][r] = four[0];
        sums[0][1][r] = four[1];
        sums[1][0][r] = four[2];
        sums[1][1][r] = four[3];
    }
    alignas(32) int32_t lanes[2][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), top_l);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), top_r);
    for (int c = 0; c < 2; ++c) {
        largest[c] = *std::max_element(lanes[c], lanes[c] + 8);
    }
}

}  // namespace

void VuBallistics::Configure(double rate, float reference) {
    fRate = rate;
    // 2 A / pi: the rectified average of a sine of amplitude A.
    fScale = float(M_PI / (2.0 * double(reference)));
    const double t = 1.0 / rate;
    const double sigma = ZETA * OMEGA;
    const double wd = OMEGA * std::sqrt(1.0 - ZETA * ZETA);
    // e^(A t) for A = [[0, 1], [-wn^2, -2 sigma]], underdamped:
    // e^(-sigma t) (cos(wd t) I + sin(wd t) / wd (A + sigma I)).
    const double e = std::exp(-sigma * t);
    const double c = std::cos(wd * t);
    const double s = std::sin(wd * t) / wd;
    fStep[0][0] = e * (c + s * sigma);
    fStep[0][1] = e * s;
    fStep[1][0] = e * s * -(OMEGA * OMEGA);
    fStep[1][1] = e * (c - s * sigma);
    // The input's column keeps the steady state [u, 0] for a steady u (the
    // instrument's gain at rest is 1): Bd = (I - Ad) [1, 0].
    fInput[0] = 1.0 - fStep[0][0];
    fInput[1] = -fStep[1][0];

    // Ad^k Bd for k = 0 .. SUB_BLOCK - 1, the last sample's first.
    double column[2] = {fInput[0], fInput[1]};
    Matrix power = {{1, 0}, {0, 1}};
    for (int k = 0; k < SUB_BLOCK; ++k) {
        const int j = SUB_BLOCK - 1 - k;
        fWeights[0][j] = float(column[0] * fScale);
        fWeights[1][j] = float(column[1] * fScale);
        fSampleWeights[0][j] = float(column[0] * fScale / 32767.0);
        fSampleWeights[1][j] = float(column[1] * fScale / 32767.0);
        const double next[2] = {fStep[0][0] * column[0] + fStep[0][1] * column[1],
                                fStep[1][0] * column[0] + fStep[1][1] * column[1]};
        column[0] = next[0];
        column[1] = next[1];
        multiply(fStep, power, power);
    }
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            fRun[i][j] = power[i][j];
        }
    }
}

void VuBallistics::Reset() {
    for (auto& state : fState) {
        state[0] = state[1] = 0;
    }
}

void VuBallistics::Process(const float* left, const float* right, uint32_t frames,
                           float highest[2]) {
    const float* channels[2] = {left, right};
    const uint32_t runs = frames / SUB_BLOCK;
    float sums[2][2][DETECTOR_MAX_FRAMES / SUB_BLOCK];
    for (int c = 0; c < 2; ++c) {
        if (detector_avx2()) {
            run_sums_avx2(channels[c], runs, fWeights[0], fWeights[1], sums[c][0], sums[c][1]);
        } else {
            run_sums_sse2(channels[c], runs, fWeights[0], fWeights[1], sums[c][0], sums[c][1]);
        }
    }
    const float* tails[2] = {left + runs * SUB_BLOCK, right + runs * SUB_BLOCK};
    Advance(sums, runs, tails, frames - runs * SUB_BLOCK, highest);
}

void VuBallistics::Process(const int16_t* samples, uint32_t frames, float highest[2],
                           int32_t largest[2]) {
    alignas(32) float channels[2][DETECTOR_MAX_FRAMES];
    if (!detector_avx2()) {
        split_channels(samples, frames, channels[0], channels[1]);
        for (int c = 0; c < 2; ++c) {
            largest[c] = int32_t(std::lround(largest_magnitude(channels[c], frames) * 32767.0f));
        }
        Process(channels[0], channels[1], frames, highest);
        return;
    }
    const uint32_t runs = frames / SUB_BLOCK;
    float sums[2][2][DETECTOR_MAX_FRAMES / SUB_BLOCK];
    interleaved_sums_avx2(samples, runs, fSampleWeights[0], fSampleWeights[1], sums, largest);
    // The last frames (fewer than a run) sample by sample.
    const uint32_t tail = frames - runs * SUB_BLOCK;
    split_channels(samples + 2 * runs * SUB_BLOCK, tail, channels[0], channels[1]);
    for (int c = 0; c < 2; ++c) {
        const int32_t m = int32_t(std::lround(largest_magnitude(channels[c], tail) * 32767.0f));
        largest[c] = std::max(largest[c], m);
    }
    const float* tails[2] = {channels[0], channels[1]};
    Advance(sums, runs, tails, tail, highest);
}

void VuBallistics::Advance(const float (*sums)[2][DETECTOR_MAX_FRAMES / SUB_BLOCK], uint32_t runs,
                           const float* const tails[2], uint32_t tail, float highest[2]) {
    // The runs one after another, both channels side by side.
    double y[2] = {fState[0][0], fState[1][0]}, v[2] = {fState[0][1], fState[1][1]};
    double top[2] = {y[0], y[1]};
    for (uint32_t r = 0; r < runs; ++r) {
        for (int c = 0; c < 2; ++c) {
            const double ny = fRun[0][0] * y[c] + fRun[0][1] * v[c] + sums[c][0][r];
            v[c] = fRun[1][0] * y[c] + fRun[1][1] * v[c] + sums[c][1][r];
            y[c] = ny;
            top[c] = std::max(top[c], ny);
        }
    }
    for (uint32_t i = 0; i < tail; ++i) {
        for (int c = 0; c < 2; ++c) {
            const double x = std::fabs(tails[c][i]) * fScale;
            const double ny = fStep[0][0] * y[c] + fStep[0][1] * v[c] + fInput[0] * x;
            v[c] = fStep[1][0] * y[c] + fStep[1][1] * v[c] + fInput[1] * x;
            y[c] = ny;
            top[c] = std::max(top[c], ny);
        }
    }
    for (int c = 0; c < 2; ++c) {
        fState[c][0] = y[c];
        fState[c][1] = v[c];
        highest[c] = float(top[c]);
    }
}

void VuBallistics::ReadingsAfterSilence(uint64_t frames, float readings[2]) const {
    VuBallistics copy = *this;
    copy.Silence(frames);
    readings[0] = copy.Reading(0);
    readings[1] = copy.Reading(1);
}

void VuBallistics::Silence(uint64_t frames) {
    // Five seconds of silence take any needle to rest (e^(-sigma 5 s) is
    // 1e-24): no more is stepped.
    frames = std::min<uint64_t>(frames, uint64_t(5.0 * fRate) + SUB_BLOCK);
    for (auto& state : fState) {
        double y = state[0], v = state[1];
        uint64_t i = 0;
        for (; i + SUB_BLOCK <= frames; i += SUB_BLOCK) {
            const double ny = fRun[0][0] * y + fRun[0][1] * v;
            v = fRun[1][0] * y + fRun[1][1] * v;
            y = ny;
        }
        for (; i < frames; ++i) {
            const double ny = fStep[0][0] * y + fStep[0][1] * v;
            v = fStep[1][0] * y + fStep[1][1] * v;
            y = ny;
        }
        state[0] = y;
        state[1] = v;
    }
}
