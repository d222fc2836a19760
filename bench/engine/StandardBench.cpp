// The standard meter types' detectors on one 1024-frame stereo block, beside
// the Classic level detector (LevelDetectorBlock in EngineBench.cpp, the
// same blocks, the same run):
//   VuDetectorBlock/<block>: the VU meter's ballistics, the lamp off
//   PpmDetectorBlock/<block>: a programme meter (EBU), its quasi-peak
//     rectifier on the signal oversampled four times, the lamp off
//   TruePeakLampBlock/<block>: the peak lamp alone on the true peak, at its
//     default threshold of -1 dBTP (Classic's detector not counted)
//   TruePeakFilterBlock/<block>: the BS.1770 interpolator over the whole
//     block, both channels, as the lamp runs it where it cannot skip: the
//     honest limit of a true peak measured everywhere
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "bench/engine/BenchBlocks.h"
#include "engine/MeterSamples.h"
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

}  // namespace
