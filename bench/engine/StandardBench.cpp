// The standard meter types' detectors on one 1024-frame stereo block, beside
// the Classic level detector (LevelDetectorBlock in EngineBench.cpp, the
// same blocks, the same run):
//   VuDetectorBlock/<block>: the VU meter's ballistics, the lamp off
//   PpmDetectorBlock/<block>: a programme meter (EBU), its quasi-peak
//     rectifier on the signal oversampled four times, the lamp off
//   TruePeakLampBlock/<block>: the peak lamp alone on the true peak, at its
//     default threshold of -1 dBTP (Classic's detector not counted)
//   TruePeakFilterBlock/<block>: the BS.1770 interpolator over the whole
//     block, both channels, its four phases in time order, as a programme
//     meter takes them: the honest limit of its oversampling
//   TruePeakLargestBlock/<block>: the interpolator's largest magnitude
//     alone over the whole block, as the lamp runs it where it cannot skip:
//     the honest limit of a true peak measured everywhere
//   QuasiPeakStagesBlock/<block>: a programme meter's stages alone, on the
//     block's oversampled magnitudes: the honest limit of its recursion
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "bench/engine/BenchBlocks.h"
#include "engine/MeterSamples.h"
#include "engine/QuasiPeak.h"
#include "engine/StandardMeter.h"
#include "engine/TruePeak.h"

namespace {

void StandardDetector(benchmark::State& state, MeterType type, float peaks_from,
                      Block (*make_block)()) {
    const Block block = make_block();
    StandardMeter meter;
    meter.Configure(type, 48000, -18, false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(block.data());
        StandardBlock result = meter.Process(block.data(), FRAMES, peaks_from);
        benchmark::DoNotOptimize(result);
    }
}

constexpr float kNoLamp = std::numeric_limits<float>::infinity();
const float kLampThreshold = std::pow(10.0f, -1.0f / 20.0f);  // -1 dBTP

void VuDetectorBlock(benchmark::State& state, Block (*make_block)()) {
    StandardDetector(state, MeterType::kVu, kNoLamp, make_block);
}
BENCHMARK_CAPTURE(VuDetectorBlock, music, music_block);
BENCHMARK_CAPTURE(VuDetectorBlock, quiet, quiet_block);
BENCHMARK_CAPTURE(VuDetectorBlock, full_scale, full_scale_block);

void PpmDetectorBlock(benchmark::State& state, Block (*make_block)()) {
    StandardDetector(state, MeterType::kPpmEbu, kNoLamp, make_block);
}
BENCHMARK_CAPTURE(PpmDetectorBlock, music, music_block);
BENCHMARK_CAPTURE(PpmDetectorBlock, quiet, quiet_block);
BENCHMARK_CAPTURE(PpmDetectorBlock, full_scale, full_scale_block);

void TruePeakLampBlock(benchmark::State& state, Block (*make_block)()) {
    StandardDetector(state, MeterType::kClassic, kLampThreshold, make_block);
}
BENCHMARK_CAPTURE(TruePeakLampBlock, music, music_block);
BENCHMARK_CAPTURE(TruePeakLampBlock, quiet, quiet_block);
BENCHMARK_CAPTURE(TruePeakLampBlock, full_scale, full_scale_block);

void TruePeakFilterBlock(benchmark::State& state, Block (*make_block)()) {
    const Block block = make_block();
    TruePeak filter;
    alignas(32) float left[FRAMES], right[FRAMES];
    alignas(32) float magnitudes[TRUE_PEAK_PHASES * FRAMES];
    for (auto _ : state) {
        benchmark::DoNotOptimize(block.data());
        split_channels(block.data(), FRAMES, left, right);
        float peak = 0;
        for (int c = 0; c < 2; ++c) {
            filter.Run(c, c == 0 ? left : right, FRAMES, magnitudes);
            peak = std::max(peak, largest_magnitude(magnitudes, TRUE_PEAK_PHASES * FRAMES));
        }
        benchmark::DoNotOptimize(peak);
    }
}
BENCHMARK_CAPTURE(TruePeakFilterBlock, music, music_block);

// The lamp's floor: the interpolator's largest magnitude alone over the whole
// block, both channels (the samples split as the lamp splits them).
void TruePeakLargestBlock(benchmark::State& state, Block (*make_block)()) {
    const Block block = make_block();
    TruePeak filter;
    alignas(32) float left[FRAMES], right[FRAMES];
    alignas(32) float window[TRUE_PEAK_HISTORY + FRAMES];
    for (auto _ : state) {
        benchmark::DoNotOptimize(block.data());
        split_channels(block.data(), FRAMES, left, right);
        float peak = 0;
        for (int c = 0; c < 2; ++c) {
            filter.Window(c, c == 0 ? left : right, FRAMES, window);
            peak = std::max(peak, TruePeak::Largest(window, 0, FRAMES));
            filter.Keep(c, window, FRAMES);
        }
        benchmark::DoNotOptimize(peak);
    }
}
BENCHMARK_CAPTURE(TruePeakLargestBlock, music, music_block);

// The programme meter's recursion alone: the quasi-peak stages of both
// channels on the block's oversampled magnitudes, taken beforehand.
void QuasiPeakStagesBlock(benchmark::State& state, Block (*make_block)()) {
    const Block block = make_block();
    alignas(32) float left[FRAMES], right[FRAMES];
    split_channels(block.data(), FRAMES, left, right);
    TruePeak filter;
    static float magnitudes[2][TRUE_PEAK_PHASES * FRAMES];
    filter.Run(0, left, FRAMES, magnitudes[0]);
    filter.Run(1, right, FRAMES, magnitudes[1]);
    QuasiPeak stages;
    stages.Configure(MeterType::kPpmEbu, 48000, std::pow(10.0f, -18.0f / 20.0f));
    for (auto _ : state) {
        benchmark::DoNotOptimize(magnitudes);
        float highest[2];
        stages.Process(magnitudes[0], magnitudes[1], FRAMES, highest);
        benchmark::DoNotOptimize(highest);
    }
}
BENCHMARK_CAPTURE(QuasiPeakStagesBlock, music, music_block);
BENCHMARK_CAPTURE(QuasiPeakStagesBlock, quiet, quiet_block);

}  // namespace
