// The upscaler: a source row is filtered across once into 16-bit sums (in
// units of 1/(2 factor)): for each of the factor's output pixels, one
// weighed sum of the row and its neighbour, then these planes interleaved
// into output order. Each output row then mixes two such rows and rounds;
// that is where the time goes (factor squared bytes a source byte). Every
// loop runs over contiguous memory for GCC to vectorise, with an AVX2 clone
// chosen at run time beside the SSE2 baseline.
#include "interface/Upscale.h"

#include <algorithm>
#include <cstring>

// ThreadSanitizer instruments the resolver that target_clones makes, and a
// shared library's resolvers run before the sanitizer has started: that
// build keeps the SSE2 baseline alone. So does clang (the fuzz build), which
// cannot clone function templates.
#if defined(__SANITIZE_THREAD__) || defined(__clang__)
#define VU_VECTOR_CLONES
#else
#define VU_VECTOR_CLONES [[gnu::target_clones("avx2", "default")]]
#endif

namespace painter {

namespace {

int32 clamp_factor(int32 factor) {
    return std::clamp(factor, kMinUpscale, kMaxUpscale);
}

// Output pixel k of a source pixel lies (2k + 1 - factor) / (2 factor) from
// its centre: before it (mixing with the pixel before) when negative.
constexpr int32 offset_of(int32 k, int32 factor) {
    return 2 * k + 1 - factor;
}

// One weighed sum of two byte rows: out[j] = wa * a[j] + wb * b[j] (below
// 2^16: the weights add up to 2N, at most 8).
VU_VECTOR_CLONES void weigh(uint16* __restrict out, const uint8* __restrict a,
                            const uint8* __restrict b, uint16 wa, uint16 wb, int32 count) {
    for (int32 i = 0; i < count; ++i) {
        out[i] = uint16(wa * a[i] + wb * b[i]);
    }
}

// planes: N rows of `stride` sums, plane k holding output pixel k of each
// source pixel; out: the pixels in output order (pixel i's N, then i + 1's).
template <int32 N>
VU_VECTOR_CLONES void interleave(uint16* __restrict out, const uint16* __restrict planes,
                                 int32 stride, int32 count) {
    for (int32 i = 0; i < count; ++i) {
        for (int32 k = 0; k < N; ++k) {
            for (int32 c = 0; c < 4; ++c) {
                out[(size_t(i) * N + size_t(k)) * 4 + size_t(c)] =
                    planes[size_t(k) * size_t(stride) + size_t(i) * 4 + size_t(c)];
            }
        }
    }
}

// One output row: (w0 * a + w1 * b) / (4 N^2), rounded to nearest. The sums
// stay below 2^16: 255 * 2N * 2N + 2N^2 at N = 4 is 16352.
template <int32 N>
VU_VECTOR_CLONES void mix_down(uint8* out, const uint16* a, const uint16* b, uint16 w0, uint16 w1,
                               int32 count) {
    constexpr uint16 kHalf = uint16(2 * N * N);
    constexpr uint16 kWhole = uint16(4 * N * N);
    for (int32 i = 0; i < count; ++i) {
        out[i] = uint8(uint16(a[i] * w0 + b[i] * w1 + kHalf) / kWhole);
    }
}

void interleave_by(int32 factor, uint16* out, const uint16* planes, int32 stride, int32 count) {
    switch (factor) {
        case 2:
            interleave<2>(out, planes, stride, count);
            break;
        case 3:
            interleave<3>(out, planes, stride, count);
            break;
        default:
            interleave<4>(out, planes, stride, count);
            break;
    }
}

void mix_down_by(int32 factor, uint8* out, const uint16* a, const uint16* b, uint16 w0, uint16 w1,
                 int32 count) {
    switch (factor) {
        case 2:
            mix_down<2>(out, a, b, w0, w1, count);
            break;
        case 3:
            mix_down<3>(out, a, b, w0, w1, count);
            break;
        default:
            mix_down<4>(out, a, b, w0, w1, count);
            break;
    }
}

}  // namespace

clipping_rect upscale_affected(const clipping_rect& changed, int32 width, int32 height) {
    return {std::max(0, changed.left - 1), std::max(0, changed.top - 1),
            std::min(width - 1, changed.right + 1), std::min(height - 1, changed.bottom + 1)};
}

Upscaler::Upscaler(int32 factor, int32 maxWidth)
    : fFactor(clamp_factor(factor)), fMaxWidth(std::max(0, maxWidth)) {
    if (fFactor == 1) {
        return;
    }
    fPadded.resize((size_t(fMaxWidth) + 2) * 4);
    fPlanes.resize(size_t(fMaxWidth) * size_t(fFactor) * 4);
    for (auto& row : fRows) {
        row.resize(size_t(fMaxWidth) * size_t(fFactor) * 4);
    }
}

// The sums of source row `row` (clamped to the source) between columns left
// and right, computed once a Scale call and kept while neighbours need it.
const uint16* Upscaler::Expanded(const PixelSpan& source, int32 row, int32 left, int32 right) {
    row = std::clamp(row, 0, source.height - 1);
    const int32 slot = row % 3;
    if (fRowOf[slot] == row) {
        return fRows[slot].data();
    }
    const uint32* pixels = source.Row(row);
    uint8* padded = fPadded.data();
    const int32 first = std::max(0, left - 1);
    const int32 last = std::min(source.width - 1, right + 1);
    // padded[j] is the pixel of column left - 1 + j, edges repeated.
    std::memcpy(padded + size_t(first - (left - 1)) * 4, pixels + first,
                size_t(last - first + 1) * 4);
    if (left == 0) {
        std::memcpy(padded, pixels, 4);
    }
    if (right == source.width - 1) {
        std::memcpy(padded + size_t(right - left + 2) * 4, pixels + right, 4);
    }
    // Output pixel k of every source pixel in plane k, each plane one
    // weighed sum of the row with itself shifted; then the planes in order.
    const int32 count = right - left + 1;
    const int32 stride = count * 4;
    for (int32 k = 0; k < fFactor; ++k) {
        const int32 d = offset_of(k, fFactor);
        uint16* plane = fPlanes.data() + size_t(k) * size_t(stride);
        if (d < 0) {
            weigh(plane, padded, padded + 4, uint16(-d), uint16(2 * fFactor + d), stride);
        } else {
            weigh(plane, padded + 4, padded + 8, uint16(2 * fFactor - d), uint16(d), stride);
        }
    }
    interleave_by(fFactor, fRows[slot].data(), fPlanes.data(), stride, count);
    fRowOf[slot] = row;
    return fRows[slot].data();
}

void Upscaler::Scale(const PixelSpan& source, clipping_rect part, const PixelSpan& target) {
    const int32 n = fFactor;
    if (!source.bits || !target.bits || source.width > fMaxWidth ||
        target.width < source.width * n || target.height < source.height * n) {
        return;
    }
    part = {std::max(0, part.left), std::max(0, part.top), std::min(source.width - 1, part.right),
            std::min(source.height - 1, part.bottom)};
    if (!part.IsValid()) {
        return;
    }
    const int32 count = part.right - part.left + 1;
    if (n == 1) {
        for (int32 y = part.top; y <= part.bottom; ++y) {
            std::memcpy(target.Row(y) + part.left, source.Row(y) + part.left, size_t(count) * 4);
        }
        return;
    }
    std::fill(std::begin(fRowOf), std::end(fRowOf), -1);
    const int32 bytes = count * n * 4;
    for (int32 y = part.top; y <= part.bottom; ++y) {
        const uint16* centre = Expanded(source, y, part.left, part.right);
        for (int32 k = 0; k < n; ++k) {
            const int32 d = offset_of(k, n);
            const uint16* a = centre;
            const uint16* b = centre;
            uint16 w0 = uint16(2 * n);
            uint16 w1 = 0;
            if (d < 0) {
                a = Expanded(source, y - 1, part.left, part.right);
                w0 = uint16(-d);
                w1 = uint16(2 * n + d);
            } else if (d > 0) {
                b = Expanded(source, y + 1, part.left, part.right);
                w0 = uint16(2 * n - d);
                w1 = uint16(d);
            }
            uint8* out = reinterpret_cast<uint8*>(target.Row(y * n + k) + size_t(part.left) * n);
            mix_down_by(n, out, a, b, w0, w1, bytes);
        }
    }
}

std::vector<uint32> upscale_image(const PixelSpan& source, int32 factor) {
    factor = clamp_factor(factor);
    const int32 width = source.width * factor;
    const int32 height = source.height * factor;
    std::vector<uint32> pixels(size_t(std::max(0, width)) * size_t(std::max(0, height)));
    if (pixels.empty()) {
        return pixels;
    }
    PixelSpan target{reinterpret_cast<uint8*>(pixels.data()), width, height, width * 4};
    Upscaler upscaler(factor, source.width);
    upscaler.Scale(source, {0, 0, source.width - 1, source.height - 1}, target);
    return pixels;
}

}  // namespace painter
