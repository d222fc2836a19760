// The upscaler on the meter's 300x100 frame, against a plain memcpy of the
// same output bytes in this run, so the figures read as ratios:
//   BM_UpscaleFrame/N  / BM_MemcpyOutput/N     the whole frame, N times larger
//   BM_UpscaleNeedle/N / BM_MemcpyNeedle/N     a needle's band (a 40x80
//                                              source part grown by the
//                                              filter's reach): what a
//                                              scaled window's frame costs
//                                              on the drawing thread
// The output is N*N times the 120000 bytes of a frame: 480000 at N = 2.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "interface/Upscale.h"

namespace {

constexpr int32 kWidth = 300, kHeight = 100;
constexpr clipping_rect kNeedle = {60, 15, 99, 94};

struct Frames {
    explicit Frames(int32 factor)
        : n(factor),
          source(size_t(kWidth) * kHeight),
          target(source.size() * size_t(factor) * size_t(factor)),
          copy(target.size()) {
        std::mt19937 random(3);
        for (uint32& pixel : source) {
            pixel = random() | 0xff000000u;
        }
    }
    PixelSpan Source() {
        return {reinterpret_cast<uint8*>(source.data()), kWidth, kHeight, kWidth * 4};
    }
    PixelSpan Target() {
        return {reinterpret_cast<uint8*>(target.data()), kWidth * n, kHeight * n, kWidth * n * 4};
    }

    int32 n;
    std::vector<uint32> source;
    std::vector<uint32> target;
    std::vector<uint32> copy;
};

void BM_UpscaleFrame(benchmark::State& state) {
    Frames frames(int32(state.range(0)));
    painter::Upscaler upscaler(frames.n, kWidth);
    const PixelSpan source = frames.Source();
    const PixelSpan target = frames.Target();
    for (auto _ : state) {
        upscaler.Scale(source, {0, 0, kWidth - 1, kHeight - 1}, target);
        benchmark::DoNotOptimize(frames.target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frames.target.size()) * 4);
}

void BM_MemcpyOutput(benchmark::State& state) {
    Frames frames(int32(state.range(0)));
    for (auto _ : state) {
        std::memcpy(frames.target.data(), frames.copy.data(), frames.target.size() * 4);
        benchmark::DoNotOptimize(frames.target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frames.target.size()) * 4);
}

void BM_UpscaleNeedle(benchmark::State& state) {
    Frames frames(int32(state.range(0)));
    painter::Upscaler upscaler(frames.n, kWidth);
    const PixelSpan source = frames.Source();
    const PixelSpan target = frames.Target();
    const clipping_rect part = painter::upscale_affected(kNeedle, kWidth, kHeight);
    for (auto _ : state) {
        upscaler.Scale(source, part, target);
        benchmark::DoNotOptimize(frames.target.data());
        benchmark::ClobberMemory();
    }
}

// The rows of the same output part, copied.
void BM_MemcpyNeedle(benchmark::State& state) {
    Frames frames(int32(state.range(0)));
    const int32 n = frames.n;
    const clipping_rect part = painter::upscale_affected(kNeedle, kWidth, kHeight);
    const size_t stride = size_t(kWidth) * size_t(n);
    const size_t offset = size_t(part.left) * size_t(n);
    const size_t bytes = size_t(part.right - part.left + 1) * size_t(n) * 4;
    for (auto _ : state) {
        for (int32 y = part.top * n; y < (part.bottom + 1) * n; ++y) {
            std::memcpy(frames.target.data() + size_t(y) * stride + offset,
                        frames.copy.data() + size_t(y) * stride + offset, bytes);
        }
        benchmark::DoNotOptimize(frames.target.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_UpscaleFrame)->DenseRange(2, 4);
BENCHMARK(BM_MemcpyOutput)->DenseRange(2, 4);
BENCHMARK(BM_UpscaleNeedle)->DenseRange(2, 4);
BENCHMARK(BM_MemcpyNeedle)->DenseRange(2, 4);

}  // namespace

BENCHMARK_MAIN();
