#include "engine/MeterSamples.h"

#include <immintrin.h>

#include <atomic>

namespace {

constexpr float kInverseFullScale = 1.0f / 32767.0f;

// Four frames at a time: each 32-bit lane holds a frame, left in its low
// half; shifting sign-extends either half to 32 bits.
void split_sse2(const int16_t* samples, uint32_t frames, float* left, float* right) {
    const __m128 scale = _mm_set1_ps(kInverseFullScale);
    uint32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 2 * i));
        const __m128i l = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
        const __m128i r = _mm_srai_epi32(v, 16);
        _mm_storeu_ps(left + i, _mm_mul_ps(_mm_cvtepi32_ps(l), scale));
        _mm_storeu_ps(right + i, _mm_mul_ps(_mm_cvtepi32_ps(r), scale));
    }
    for (; i < frames; ++i) {
        left[i] = float(samples[2 * i]) * kInverseFullScale;
        right[i] = float(samples[2 * i + 1]) * kInverseFullScale;
    }
}

[[gnu::target("avx2")]] void split_avx2(const int16_t* samples, uint32_t frames, float* left,
                                        float* right) {
    const __m256 scale = _mm256_set1_ps(kInverseFullScale);
    uint32_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + 2 * i));
        const __m256i l = _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16);
        const __m256i r = _mm256_srai_epi32(v, 16);
        _mm256_storeu_ps(left + i, _mm256_mul_ps(_mm256_cvtepi32_ps(l), scale));
        _mm256_storeu_ps(right + i, _mm256_mul_ps(_mm256_cvtepi32_ps(r), scale));
    }
    split_sse2(samples + 2 * i, frames - i, left + i, right + i);
}

}  // namespace

// Asked once and kept: no guard variable (and so no lock) on the audio path.
bool detector_avx2() {
    static std::atomic<int> known{-1};
    int avx2 = known.load(std::memory_order_relaxed);
    if (avx2 < 0) {
        avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? 1 : 0;
        known.store(avx2, std::memory_order_relaxed);
    }
    return avx2 == 1;
}

void split_channels(const int16_t* samples, uint32_t frames, float* left, float* right) {
    if (detector_avx2()) {
        split_avx2(samples, frames, left, right);
    } else {
        split_sse2(samples, frames, left, right);
    }
}

namespace {

float largest_sse2(const float* x, uint32_t n) {
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 top = _mm_setzero_ps();
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        top = _mm_max_ps(top, _mm_and_ps(_mm_loadu_ps(x + i), magnitude));
    }
    top = _mm_max_ps(top, _mm_movehl_ps(top, top));
    top = _mm_max_ss(top, _mm_shuffle_ps(top, top, 1));
    float largest = _mm_cvtss_f32(top);
    for (; i < n; ++i) {
        const float m = x[i] < 0 ? -x[i] : x[i];
        largest = m > largest ? m : largest;
    }
    return largest;
}

[[gnu::target("avx2")]] float largest_avx2(const float* x, uint32_t n) {
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    __m256 a = _mm256_setzero_ps(), b = _mm256_setzero_ps();
    uint32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        a = _mm256_max_ps(a, _mm256_and_ps(_mm256_loadu_ps(x + i), magnitude));
        b = _mm256_max_ps(b, _mm256_and_ps(_mm256_loadu_ps(x + i + 8), magnitude));
    }
    a = _mm256_max_ps(a, b);
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, a);
    float largest = largest_sse2(x + i, n - i);
    for (float lane : lanes) {
        largest = lane > largest ? lane : largest;
    }
    return largest;
}

}  // namespace

float largest_magnitude(const float* x, uint32_t n) {
    return detector_avx2() ? largest_avx2(x, n) : largest_sse2(x, n);
}
