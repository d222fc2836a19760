// One JACK period through the input ring (the process callback's Write, then
// the reader's Read), beside a reference measured in the same run, so the
// figure reads as a ratio:
//   RingPeriod / PlainInterleaveAndCopy (the same bytes interleaved into a
//   flat buffer and copied out: the least any such hand-over can do)
// The argument is the period in frames.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "host/audio/JackFrameRing.h"

namespace {

struct Period {
    explicit Period(size_t frames) : left(frames), right(frames), out(2 * frames) {
        for (size_t i = 0; i < frames; ++i) {
            left[i] = float(std::sin(0.01 * double(i)));
            right[i] = float(std::cos(0.01 * double(i)));
        }
    }
    std::vector<float> left, right, out;
};

void RingPeriod(benchmark::State& state) {
    const auto frames = size_t(state.range(0));
    Period period(frames);
    // A ring that does not divide by the period, so that writes and reads
    // wrap at every place in turn.
    vuplay::JackFrameRing ring(4 * 8192);
    ring.Write(period.left.data(), period.right.data(), 100);
    for (auto _ : state) {
        benchmark::DoNotOptimize(period.left.data());
        ring.Write(period.left.data(), period.right.data(), frames);
        ring.Read(period.out.data(), frames);
        benchmark::DoNotOptimize(period.out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frames) * 8);
}
BENCHMARK(RingPeriod)->Arg(256)->Arg(1024);

void PlainInterleaveAndCopy(benchmark::State& state) {
    const auto frames = size_t(state.range(0));
    Period period(frames);
    std::vector<float> flat(2 * frames);
    for (auto _ : state) {
        benchmark::DoNotOptimize(period.left.data());
        for (size_t i = 0; i < frames; ++i) {
            flat[2 * i] = period.left[i];
            flat[2 * i + 1] = period.right[i];
        }
        benchmark::ClobberMemory();
        std::memcpy(period.out.data(), flat.data(), flat.size() * sizeof(float));
        benchmark::DoNotOptimize(period.out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frames) * 8);
}
BENCHMARK(PlainInterleaveAndCopy)->Arg(256)->Arg(1024);

}  // namespace
