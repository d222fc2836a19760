// One block of the built-in demo signal, beside references measured in the
// same run, so the figures read as ratios:
//   DemoBlock / DemoBlockByDefinition   what the oscillators save
//   DemoBlock / CopyOfOneBlock          against moving the block's 4096 bytes
#include <benchmark/benchmark.h>

#include <cstring>

#include "host/audio/DemoSource.h"
#include "host/audio/StereoMix.h"

namespace {

using vuplay::Block;
using vuplay::DemoSource;
using vuplay::kBlockFrames;

void DemoBlock(benchmark::State& state) {
    DemoSource demo;
    Block block;
    for (auto _ : state) {
        demo.ReadBlock(block);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlockFrames);
}
BENCHMARK(DemoBlock);

// How the demo was made before: the definition, sample by sample.
void DemoBlockByDefinition(benchmark::State& state) {
    Block block;
    int64_t frame = 0;
    for (auto _ : state) {
        for (int f = 0; f < kBlockFrames; ++f) {
            for (int c = 0; c < 2; ++c) {
                block[size_t(2 * f + c)] =
                    vuplay::float_to_int16(float(DemoSource::SampleAt(frame + f, c)));
            }
        }
        frame += kBlockFrames;
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlockFrames);
}
BENCHMARK(DemoBlockByDefinition);

void CopyOfOneBlock(benchmark::State& state) {
    Block from{};
    Block to;
    for (auto _ : state) {
        benchmark::DoNotOptimize(from.data());
        std::memcpy(to.data(), from.data(), sizeof(Block));
        benchmark::DoNotOptimize(to.data());
    }
}
BENCHMARK(CopyOfOneBlock);

}  // namespace
