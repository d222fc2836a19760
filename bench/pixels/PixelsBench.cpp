// The meter's per-frame blits: a 300x100 image drawn in B_OP_OVER and
// B_OP_ALPHA, against a plain memcpy of the same 120000 bytes in this run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "interface/Painter.h"

namespace {

constexpr int32 kWidth = 300, kHeight = 100;

struct Frame {
    std::vector<uint32> dst = std::vector<uint32>(kWidth * kHeight, 0xFF336699);
    std::vector<uint32> src = std::vector<uint32>(kWidth * kHeight);
    PixelSpan dstSpan{reinterpret_cast<uint8*>(dst.data()), kWidth, kHeight, kWidth * 4};
    PixelSpan srcSpan{reinterpret_cast<uint8*>(src.data()), kWidth, kHeight, kWidth * 4};
    DrawState state;
    // A needle-like image: mostly clear, an opaque band, soft edges around it.
    Frame(drawing_mode mode) {
        state.clip = dstSpan.Bounds();
        state.mode = mode;
        for (int32 y = 0; y < kHeight; y++)
            for (int32 x = 0; x < kWidth; x++) {
                int32 d = std::abs(x - 150 - (y - 50));
                uint32 a = d < 3 ? 255 : d < 6 ? uint32(255 - (d - 2) * 60) : 0;
                uint32 rgb = 0x00C02010;
                src[size_t(y * kWidth + x)] =
                    mode == B_OP_OVER && a == 0 ? B_TRANSPARENT_MAGIC_RGBA32 : rgb | a << 24;
            }
    }
    void Draw() {
        painter::DrawBitmap(dstSpan, state, srcSpan, true, srcSpan.Bounds(), dstSpan.Bounds());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
};

void BM_Memcpy120000(benchmark::State& state) {
    Frame frame(B_OP_COPY);
    for (auto _ : state) {
        std::memcpy(frame.dst.data(), frame.src.data(), size_t(kWidth) * kHeight * 4);
        benchmark::DoNotOptimize(frame.dst.data());
        benchmark::ClobberMemory();
    }
}

void BM_DrawBitmap(benchmark::State& state, drawing_mode mode) {
    Frame frame(mode);
    for (auto _ : state)
        frame.Draw();
}

BENCHMARK(BM_Memcpy120000);
BENCHMARK_CAPTURE(BM_DrawBitmap, copy, B_OP_COPY);
BENCHMARK_CAPTURE(BM_DrawBitmap, over, B_OP_OVER);
BENCHMARK_CAPTURE(BM_DrawBitmap, alpha, B_OP_ALPHA);

// Every pixel partly transparent: the worst case of the alpha loop.
void BM_DrawBitmapAlphaAllMixed(benchmark::State& state) {
    Frame frame(B_OP_ALPHA);
    for (uint32& p : frame.src)
        p = (p & 0x00FFFFFF) | 0x80000000;
    for (auto _ : state)
        frame.Draw();
}
BENCHMARK(BM_DrawBitmapAlphaAllMixed);

}  // namespace
