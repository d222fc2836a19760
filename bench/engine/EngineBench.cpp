// One level-detector block and one frame's needles, each beside a reference
// measured in the same run, so the figures read as ratios:
//   LevelDetectorBlock / PlainSumOf2048Samples
//   NeedleFrame / CopyOfOneFrame (the 120000-byte background copy of a frame)
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "drawing/NeedleGeometry.h"
#include "drawing/SmoothLine.h"
#include "engine/LevelDetector.h"

namespace {

constexpr uint32_t FRAMES = 1024;

std::vector<int16_t> music_block() {
    std::vector<int16_t> block(2 * FRAMES);
    for (uint32_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<int16_t>(20000 * std::sin(0.03 * i) + 3000 * std::sin(0.7 * i));
    return block;
}

void LevelDetectorBlock(benchmark::State& state) {
    const std::vector<int16_t> block = music_block();
    LevelDetector detector;
    for (auto _ : state) {
        benchmark::DoNotOptimize(block.data());
        MeterLevels levels = detector.NewData(block.data(), FRAMES, 10, 1.0f);
        benchmark::DoNotOptimize(levels);
    }
}
BENCHMARK(LevelDetectorBlock);

void PlainSumOf2048Samples(benchmark::State& state) {
    const std::vector<int16_t> block = music_block();
    for (auto _ : state) {
        benchmark::DoNotOptimize(block.data());
        int32_t sum = 0;
        for (int16_t sample : block)
            sum += sample;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(PlainSumOf2048Samples);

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
