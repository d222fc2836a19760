// One level-detector block and one frame's needles, each beside a reference
// measured in the same run, so the figures read as ratios:
//   LevelDetectorBlock/<block> / AbsSumLoop: the whole detector step against
//     a vectorised sum of |x| over the same 4096 bytes, the plain loop as GCC
//     vectorises it for AVX2 (vpabsw, widening, one accumulator)
//   LevelDetectorBlock/<block> / AbsSumLimit/avx2: the same against that sum
//     at the machine's limit (a multiply-add by the sign into four
//     accumulators); DetectorStepAfterTheSums is what the step costs beyond
//     its sums, the same for every block
//   NaiveDetectorBlock/<block> / LevelDetectorBlock/<block>: what the
//     vectorised sums save against the plain float loop
//   BlockSums/<isa>_<block> / AbsSumLimit/<isa>: the sums alone, on each
//     instruction set
//   NeedleFrame / CopyOfOneFrame (the 120000-byte background copy of a frame)
// Blocks: music (a mean |x| of about 12700: the sums stay exact integers),
// quiet (about 300) and full_scale (every sample at +-32767: the sums pass
// 2^24 half way and round from there on, the slowest case).
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/engine/BenchBlocks.h"
#include "drawing/NeedleGeometry.h"
#include "drawing/SmoothLine.h"
#include "engine/BlockSums.h"
#include "engine/LevelDetector.h"

namespace {

// The limit: the sum of |x| over the block's 2048 samples as one
// integer, near the machine's limit: |x| times the sign of x, widened and
// paired by one multiply-add (exact for -32768 too), into four accumulators.
[[gnu::target("avx2"), gnu::noinline]] int32_t abs_sum_avx2(const int16_t* samples) {
    const __m256i ones = _mm256_set1_epi16(1);
    __m256i acc[4] = {};
    for (size_t i = 0; i < SAMPLES; i += 64) {
        for (int k = 0; k < 4; ++k) {
            const __m256i x =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + i + 16 * k));
            acc[k] = _mm256_add_epi32(acc[k], _mm256_madd_epi16(x, _mm256_sign_epi16(ones, x)));
        }
    }
    const __m256i all =
        _mm256_add_epi32(_mm256_add_epi32(acc[0], acc[1]), _mm256_add_epi32(acc[2], acc[3]));
    __m128i v = _mm_add_epi32(_mm256_castsi256_si128(all), _mm256_extracti128_si256(all, 1));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
    return _mm_cvtsi128_si32(v);
}

// SSE2 has no sign instruction: +-1 is (x >> 15) | 1.
[[gnu::noinline]] int32_t abs_sum_sse2(const int16_t* samples) {
    const __m128i ones = _mm_set1_epi16(1);
    __m128i acc[4] = {};
    for (size_t i = 0; i < SAMPLES; i += 32) {
        for (int k = 0; k < 4; ++k) {
            const __m128i x =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i + 8 * k));
            const __m128i sign = _mm_or_si128(_mm_srai_epi16(x, 15), ones);
            acc[k] = _mm_add_epi32(acc[k], _mm_madd_epi16(x, sign));
        }
    }
    __m128i v = _mm_add_epi32(_mm_add_epi32(acc[0], acc[1]), _mm_add_epi32(acc[2], acc[3]));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
    return _mm_cvtsi128_si32(v);
}

// The same sum as a plain loop, as GCC vectorises it (one accumulator); on a
// CPU without AVX2 it runs the SSE2 code of the default clone.
inline int32_t abs_sum_loop(const int16_t* samples) {
    int32_t sum = 0;
    for (size_t i = 0; i < SAMPLES; ++i)
        sum += std::abs(int32_t{samples[i]});
    return sum;
}
[[gnu::target_clones("avx2", "default"), gnu::noinline]] int32_t abs_sum_loop_best(
    const int16_t* samples) {
    return abs_sum_loop(samples);
}

void AbsSumLoop(benchmark::State& state) {
    const Block block = music_block();
    for (auto _ : state) {
        benchmark::DoNotOptimize(block.data());
        int32_t sum = abs_sum_loop_best(block.data());
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(AbsSumLoop);

void AbsSumLimit(benchmark::State& state, SumIsa isa) {
    if (!sum_isa_supported(isa)) {
        state.SkipWithError("this CPU lacks the instruction set");
        return;
    }
    const Block block = music_block();
    for (auto _ : state) {
        benchmark::DoNotOptimize(block.data());
        int32_t sum =
            isa == SumIsa::kAvx2 ? abs_sum_avx2(block.data()) : abs_sum_sse2(block.data());
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK_CAPTURE(AbsSumLimit, avx2, SumIsa::kAvx2);
BENCHMARK_CAPTURE(AbsSumLimit, sse2, SumIsa::kSse2);

void LevelDetectorBlock(benchmark::State& state, Block (*make_block)()) {
    const Block block = make_block();
    LevelDetector detector;
    for (auto _ : state) {
        benchmark::DoNotOptimize(block.data());
        MeterLevels levels = detector.NewData(block.data(), FRAMES, 10, 1.0f);
        benchmark::DoNotOptimize(levels);
    }
}
BENCHMARK_CAPTURE(LevelDetectorBlock, music, music_block);
BENCHMARK_CAPTURE(LevelDetectorBlock, quiet, quiet_block);
BENCHMARK_CAPTURE(LevelDetectorBlock, full_scale, full_scale_block);

// The rest of a step after the sums, the same for every block: the scaling,
// the ring's running total and the level's logarithm (the plain formula's
// division, root and libm log10 only where the fast one could round apart).
void DetectorStepAfterTheSums(benchmark::State& state) {
    const Block block = music_block();
    LevelDetector detector;
    for (auto _ : state) {
        benchmark::DoNotOptimize(block.data());
        MeterLevels levels = detector.NewData(block.data(), 2, 10, 1.0f);
        benchmark::DoNotOptimize(levels);
    }
}
BENCHMARK(DetectorStepAfterTheSums);

// The detector as it was with the plain loop: the plain sums, then the rest
// of a step (a step over two frames costs the rest and next to no sum).
void NaiveDetectorBlock(benchmark::State& state, Block (*make_block)()) {
    const Block block = make_block();
    LevelDetector detector;
    for (auto _ : state) {
        benchmark::DoNotOptimize(block.data());
        float sums[2];
        sum_block_plain(block.data(), FRAMES, sums);
        benchmark::DoNotOptimize(sums);
        MeterLevels levels = detector.NewData(block.data(), 2, 10, 1.0f);
        benchmark::DoNotOptimize(levels);
    }
}
BENCHMARK_CAPTURE(NaiveDetectorBlock, music, music_block);
BENCHMARK_CAPTURE(NaiveDetectorBlock, quiet, quiet_block);
BENCHMARK_CAPTURE(NaiveDetectorBlock, full_scale, full_scale_block);

void BlockSums(benchmark::State& state, SumIsa isa, Block (*make_block)()) {
    if (!sum_isa_supported(isa)) {
        state.SkipWithError("this CPU lacks the instruction set");
        return;
    }
    const Block block = make_block();
    for (auto _ : state) {
        benchmark::DoNotOptimize(block.data());
        float sums[2];
        sum_block_on(isa, block.data(), FRAMES, sums);
        benchmark::DoNotOptimize(sums);
    }
}
BENCHMARK_CAPTURE(BlockSums, avx2_music, SumIsa::kAvx2, music_block);
BENCHMARK_CAPTURE(BlockSums, avx2_quiet, SumIsa::kAvx2, quiet_block);
BENCHMARK_CAPTURE(BlockSums, avx2_full_scale, SumIsa::kAvx2, full_scale_block);
BENCHMARK_CAPTURE(BlockSums, sse2_music, SumIsa::kSse2, music_block);
BENCHMARK_CAPTURE(BlockSums, sse2_quiet, SumIsa::kSse2, quiet_block);
BENCHMARK_CAPTURE(BlockSums, sse2_full_scale, SumIsa::kSse2, full_scale_block);

void NeedleFrame(benchmark::State& state) {
    fill_needle_tables();
    std::vector<uint32_t> frame(FRAME_WIDTH * FRAME_HEIGHT, 0xffffffffu);
    uint8_t needle_rgb[3] = {20, 20, 20};
    float position = 0.0f;
    for (auto _ : state) {
        // A swinging pair of needles, with the preferences' live colour bytes.
        position = position >= 1.0f ? 0.0f : position + 0.01f;
        const NeedleTip left = left_needle_tip(needle_index(position));
        const NeedleTip right = right_needle_tip(needle_index(1.0f - position));
        smooth_line(frame.data(), LEFT_PIVOT_X, PIVOT_Y, left.x, left.y, needle_rgb);
        smooth_line(frame.data(), RIGHT_PIVOT_X, PIVOT_Y, right.x, right.y, needle_rgb);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(NeedleFrame);

void CopyOfOneFrame(benchmark::State& state) {
    std::vector<uint32_t> background(FRAME_WIDTH * FRAME_HEIGHT, 0x00ff00ffu);
    std::vector<uint32_t> frame(FRAME_WIDTH * FRAME_HEIGHT);
    for (auto _ : state) {
        std::memcpy(frame.data(), background.data(), frame.size() * sizeof(uint32_t));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopyOfOneFrame);

}  // namespace
