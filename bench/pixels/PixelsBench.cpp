// The meter's per-frame blits, each against a plain memcpy of the same
// 120000 bytes (one 300x100 frame) in this run, so the figures read as
// ratios: <benchmark> / BM_Memcpy120000.
//   BM_DrawBitmap/<mode>, BM_DrawBitmapAlphaAllMixed: the painter's
//     DrawBitmap of a needle-like image
//   BM_OverRow/<kernel>, BM_CoverRunsOver: the built-in cover (a plate with
//     two see-through windows) laid in B_OP_OVER row by row, by each row
//     kernel, and through its precomputed runs
//   BM_AlphaRow/<kernel>, BM_CoverRunsAlpha: the same cover as a user's
//     image with an alpha channel (clear windows, soft edges) laid in
//     B_OP_ALPHA
//   BM_AlphaRowAllMixed/<kernel>: every pixel half transparent, the worst case
// <kernel> is scalar (the one-pixel-at-a-time definition), sse2 or avx2.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "drawing/DialImages.h"
#include "interface/Painter.h"
#include "interface/PixelRows.h"

namespace {

constexpr int32 kWidth = 300, kHeight = 100;
constexpr size_t kPixels = size_t(kWidth) * kHeight;

struct Frame {
    std::vector<uint32> dst = std::vector<uint32>(kPixels, 0xFF336699);
    std::vector<uint32> src = std::vector<uint32>(kPixels);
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

// The built-in cover as the meter keys it: pure white becomes the
// transparent magic. With `alpha`, as a user's cover with an alpha channel
// instead: the windows clear, the plate opaque, and the plate's pixels next
// to a window half transparent.
std::vector<uint32> builtin_cover(bool alpha) {
    std::vector<uint32> pixels(kPixels);
    const auto white = [](int32 x, int32 y) {
        const unsigned char* p = &CoverBits[3 * size_t(y * kWidth + x)];
        return p[0] == 255 && p[1] == 255 && p[2] == 255;
    };
    for (int32 y = 0; y < kHeight; y++) {
        for (int32 x = 0; x < kWidth; x++) {
            const unsigned char* p = &CoverBits[3 * size_t(y * kWidth + x)];
            const uint32 rgb = uint32(p[2]) | uint32(p[1]) << 8 | uint32(p[0]) << 16;
            uint32& pixel = pixels[size_t(y * kWidth + x)];
            if (!alpha) {
                pixel = white(x, y) ? B_TRANSPARENT_MAGIC_RGBA32 : rgb | 0xFF000000u;
                continue;
            }
            const bool edge = (x > 0 && white(x - 1, y)) || (x + 1 < kWidth && white(x + 1, y)) ||
                              (y > 0 && white(x, y - 1)) || (y + 1 < kHeight && white(x, y + 1));
            pixel = rgb | (white(x, y) ? 0u : edge ? 0x80000000u : 0xFF000000u);
        }
    }
    return pixels;
}

using RowKernel = void (*)(uint32*, const uint32*, int32);

void over_sse2(uint32* d, const uint32* s, int32 n) {
    painter::OverRowOn(painter::RowIsa::kSse2, d, s, n);
}
void over_avx2(uint32* d, const uint32* s, int32 n) {
    painter::OverRowOn(painter::RowIsa::kAvx2, d, s, n);
}
void alpha_sse2(uint32* d, const uint32* s, int32 n) {
    painter::AlphaRowOn(painter::RowIsa::kSse2, d, s, n);
}
void alpha_avx2(uint32* d, const uint32* s, int32 n) {
    painter::AlphaRowOn(painter::RowIsa::kAvx2, d, s, n);
}

bool skip_without_avx2(benchmark::State& state, RowKernel kernel) {
    if ((kernel == over_avx2 || kernel == alpha_avx2) &&
        !painter::RowIsaSupported(painter::RowIsa::kAvx2)) {
        state.SkipWithError("this CPU lacks AVX2");
        return true;
    }
    return false;
}

void lay_rows(benchmark::State& state, const std::vector<uint32>& src, RowKernel kernel) {
    if (skip_without_avx2(state, kernel))
        return;
    std::vector<uint32> dst(kPixels, 0xFF336699);
    for (auto _ : state) {
        for (int32 y = 0; y < kHeight; y++)
            kernel(dst.data() + size_t(y) * kWidth, src.data() + size_t(y) * kWidth, kWidth);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}

void lay_runs(benchmark::State& state, const std::vector<uint32>& src, drawing_mode mode) {
    std::vector<uint32> dst(kPixels, 0xFF336699);
    PixelSpan image{reinterpret_cast<uint8*>(const_cast<uint32*>(src.data())), kWidth, kHeight,
                    kWidth * 4};
    PixelSpan frame{reinterpret_cast<uint8*>(dst.data()), kWidth, kHeight, kWidth * 4};
    painter::ImageRuns runs;
    runs.Build(image, mode);
    for (auto _ : state) {
        runs.Lay(frame, 0, 0, image, image.Bounds());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.counters["runs"] = double(runs.CountRuns());
}

void BM_OverRow(benchmark::State& state, RowKernel kernel) {
    lay_rows(state, builtin_cover(false), kernel);
}
BENCHMARK_CAPTURE(BM_OverRow, scalar, painter::OverRowScalar);
BENCHMARK_CAPTURE(BM_OverRow, sse2, over_sse2);
BENCHMARK_CAPTURE(BM_OverRow, avx2, over_avx2);

void BM_CoverRunsOver(benchmark::State& state) {
    lay_runs(state, builtin_cover(false), B_OP_OVER);
}
BENCHMARK(BM_CoverRunsOver);

void BM_AlphaRow(benchmark::State& state, RowKernel kernel) {
    lay_rows(state, builtin_cover(true), kernel);
}
BENCHMARK_CAPTURE(BM_AlphaRow, scalar, painter::AlphaRowScalar);
BENCHMARK_CAPTURE(BM_AlphaRow, sse2, alpha_sse2);
BENCHMARK_CAPTURE(BM_AlphaRow, avx2, alpha_avx2);

void BM_CoverRunsAlpha(benchmark::State& state) {
    lay_runs(state, builtin_cover(true), B_OP_ALPHA);
}
BENCHMARK(BM_CoverRunsAlpha);

void BM_AlphaRowAllMixed(benchmark::State& state, RowKernel kernel) {
    std::vector<uint32> src = builtin_cover(true);
    for (uint32& p : src)
        p = (p & 0x00FFFFFF) | 0x80000000;
    lay_rows(state, src, kernel);
}
BENCHMARK_CAPTURE(BM_AlphaRowAllMixed, scalar, painter::AlphaRowScalar);
BENCHMARK_CAPTURE(BM_AlphaRowAllMixed, sse2, alpha_sse2);
BENCHMARK_CAPTURE(BM_AlphaRowAllMixed, avx2, alpha_avx2);

}  // namespace
