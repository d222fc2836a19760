// The standard meter types' detectors on one 1024-frame stereo block, beside
// the Classic level detector (LevelDetectorBlock in EngineBench.cpp, the
// same blocks, the same run):
//   VuDetectorBlock/<block>: the VU meter's ballistics (the lamp on sample
//     peaks, so no oversampling)
//   PpmDetectorBlock/<block>: a programme meter (EBU), its quasi-peak
//     rectifier on the signal oversampled four times
//   TruePeakLampBlock/<block>: the peak lamp's true peak alone (both
//     channels through the BS.1770 interpolator, and their largest)
#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench/engine/BenchBlocks.h"
#include "engine/MeterSamples.h"
#include "engine/StandardMeter.h"
#include "engine/TruePeak.h"

namespace {

void StandardDetector(benchmark::State& state, MeterType type, bool sample_peak,
                      Block (*make_block)()) {
    const Block block = make_block();
    StandardMeter meter;
    meter.Configure(type, 48000, -18, sample_peak);
    for (auto _ : state) {
        benchmark::DoNotOptimize(block.data());
        StandardBlock result = meter.Process(block.data(), FRAMES);
        benchmark::DoNotOptimize(result);
    }
}

void VuDetectorBlock(benchmark::State& state, Block (*make_block)()) {
    StandardDetector(state, MeterType::kVu, true, make_block);
}
BENCHMARK_CAPTURE(VuDetectorBlock, music, music_block);
BENCHMARK_CAPTURE(VuDetectorBlock, quiet, quiet_block);
BENCHMARK_CAPTURE(VuDetectorBlock, full_scale, full_scale_block);

void PpmDetectorBlock(benchmark::State& state, Block (*make_block)()) {
    StandardDetector(state, MeterType::kPpmEbu, false, make_block);
}
BENCHMARK_CAPTURE(PpmDetectorBlock, music, music_block);
BENCHMARK_CAPTURE(PpmDetectorBlock, quiet, quiet_block);
BENCHMARK_CAPTURE(PpmDetectorBlock, full_scale, full_scale_block);

void TruePeakLampBlock(benchmark::State& state, Block (*make_block)()) {
    const Block block = make_block();
    TruePeak filter;
    alignas(32) float left[FRAMES], right[FRAMES];
    alignas(32) float magnitudes[TRUE_PEAK_PHASES * FRAMES];
    for (auto _ : state) {
        benchmark::DoNotOptimize(block.data());
        split_channels(block.data(), FRAMES, left, right);
        float peak = 0;
        for (const float* channel : {left, right}) {
            filter.Run(channel == left ? 0 : 1, channel, FRAMES, magnitudes);
            peak = std::max(peak, *std::max_element(magnitudes, magnitudes + 4 * FRAMES));
        }
        benchmark::DoNotOptimize(peak);
    }
}
BENCHMARK_CAPTURE(TruePeakLampBlock, music, music_block);
BENCHMARK_CAPTURE(TruePeakLampBlock, quiet, quiet_block);
BENCHMARK_CAPTURE(TruePeakLampBlock, full_scale, full_scale_block);

}  // namespace
