// The row kernels and ImageRuns. Sections: the definitions (one pixel at a
// time), SSE2, AVX2, laying one row of runs, the choice between instruction
// sets, ImageRuns.
//
// AlphaRow takes its fast paths a whole vector at a time: a vector of source
// pixels that leaves every pixel under it as it is skips the destination,
// one that replaces every pixel is stored as it is, and only the others are
// mixed. OverRow costs as little as such a test and needs none.
//
// The mix is the scalar Blend (PainterPixels.h) in 16-bit lanes: blue and
// red of each pixel in one vector's lanes, green and alpha in another's,
// each multiplied by a or 255 - a (at most 255 * 255, so 16 bits hold it
// exactly) and divided by 255.
#include "interface/PixelRows.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "interface/PainterPixels.h"

namespace painter {

void OverRowScalar(uint32* dst, const uint32* src, int32 count) {
    for (int32 i = 0; i < count; i++) {
        uint32 keep = 0u - uint32(src[i] == B_TRANSPARENT_MAGIC_RGBA32);
        dst[i] = (dst[i] & keep) | (src[i] & ~keep);
    }
}

void OverRowOntoScalar(uint32* dst, const uint32* under, const uint32* src, int32 count) {
    for (int32 i = 0; i < count; i++)
        dst[i] = src[i] == B_TRANSPARENT_MAGIC_RGBA32 ? under[i] : src[i];
}

// Blend is exact at a = 0 and 255, so the definition needs no branch.
void AlphaRowScalar(uint32* dst, const uint32* src, int32 count) {
    for (int32 i = 0; i < count; i++)
        dst[i] = painter_detail::Blend(dst[i], src[i], src[i] >> 24);
}

}  // namespace painter

namespace {

constexpr int ALPHA_BITS = int(0xFF000000u);
constexpr int MAGIC = int(B_TRANSPARENT_MAGIC_RGBA32);

// ---- SSE2: four pixels a step ----

inline __m128i load4(const uint32* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void store4(uint32* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

inline int lanes4(__m128i mask) {
    return _mm_movemask_ps(_mm_castsi128_ps(mask));
}

// v / 255 rounded down in each 16-bit lane, for v up to 255 * 255: v times
// 0x8081 / 2^23 overshoots v / 255 by less than 1/255 - 0.0039 there, so it
// never reaches the next integer (Div255 in PainterPixels.h gives the same).
inline __m128i div255_4(__m128i v) {
    return _mm_srli_epi16(_mm_mulhi_epu16(v, _mm_set1_epi16(int16_t(0x8081))), 7);
}

inline __m128i blend4(__m128i d, __m128i s) {
    const __m128i low_bytes = _mm_set1_epi16(0x00FF);
    // a in both 16-bit halves of each pixel, and 255 - a.
    const __m128i a = _mm_srli_epi32(s, 24);
    const __m128i a2 = _mm_or_si128(a, _mm_slli_epi32(a, 16));
    const __m128i na = _mm_xor_si128(a2, low_bytes);
    // Blue and red in the low bytes of the 16-bit lanes, green and alpha in
    // the high ones; the source's alpha counts as 255, so an opaque dst stays
    // opaque.
    const __m128i s_ga = _mm_or_si128(_mm_srli_epi16(s, 8), _mm_set1_epi32(0x00FF0000));
    const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(s, low_bytes), a2),
                                     _mm_mullo_epi16(_mm_and_si128(d, low_bytes), na));
    const __m128i hi =
        _mm_add_epi16(_mm_mullo_epi16(s_ga, a2), _mm_mullo_epi16(_mm_srli_epi16(d, 8), na));
    return _mm_or_si128(div255_4(lo), _mm_slli_epi16(div255_4(hi), 8));
}

// Branch-free: keyed covers change between kept and replaced pixels too often
// along a row for a branch to pay.
void over_row_onto_sse2(uint32* dst, const uint32* under, const uint32* src, int32 count) {
    const __m128i magic = _mm_set1_epi32(MAGIC);
    int32 i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = load4(src + i);
        const __m128i keep = _mm_cmpeq_epi32(s, magic);
        store4(dst + i,
               _mm_or_si128(_mm_and_si128(keep, load4(under + i)), _mm_andnot_si128(keep, s)));
    }
    painter::OverRowOntoScalar(dst + i, under + i, src + i, count - i);
}

// Over in place: the pixels kept are the destination's own.
void over_row_sse2(uint32* dst, const uint32* src, int32 count) {
    over_row_onto_sse2(dst, dst, src, count);
}

// Rows up to this many pixels are copied by the vector loops below: past it
// memcpy's own set-up costs less than its share of the row.
constexpr int32 SHORT_ROW = 64;

void copy_row_sse2(uint32* dst, const uint32* src, int32 count) {
    if (count > SHORT_ROW) {
        std::memcpy(dst, src, size_t(count) * 4);
        return;
    }
    int32 i = 0;
    for (; i + 4 <= count; i += 4)
        store4(dst + i, load4(src + i));
    for (; i < count; i++)
        dst[i] = src[i];
}

void copy_rows_sse2(uint32* dst, int32 dstStride, const uint32* src, int32 srcStride, int32 count,
                    int32 rows) {
    for (int32 row = 0; row < rows; ++row)
        copy_row_sse2(dst + ptrdiff_t(row) * dstStride, src + ptrdiff_t(row) * srcStride, count);
}

void over_rows_onto_sse2(uint32* dst, const uint32* under, const uint32* src, int32 count,
                         int32 rows, int32 stride) {
    for (int32 row = 0; row < rows; ++row) {
        const size_t at = size_t(row) * size_t(stride);
        over_row_onto_sse2(dst + at, under + at, src + at, count);
    }
}

void alpha_row_sse2(uint32* dst, const uint32* src, int32 count) {
    const __m128i alpha = _mm_set1_epi32(ALPHA_BITS);
    int32 i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i s = load4(src + i);
        const __m128i a = _mm_and_si128(s, alpha);
        if (lanes4(_mm_cmpeq_epi32(a, _mm_setzero_si128())) == 0xF)
            continue;
        if (lanes4(_mm_cmpeq_epi32(a, alpha)) != 0xF)
            s = blend4(load4(dst + i), s);
        store4(dst + i, s);
    }
    painter::AlphaRowScalar(dst + i, src + i, count - i);
}

// ---- AVX2: eight pixels a step, the rest as SSE2 ----

[[gnu::target("avx2")]] inline __m256i load8(const uint32* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

[[gnu::target("avx2")]] inline void store8(uint32* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

[[gnu::target("avx2")]] inline int lanes8(__m256i mask) {
    return _mm256_movemask_ps(_mm256_castsi256_ps(mask));
}

[[gnu::target("avx2")]] inline __m256i div255_8(__m256i v) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(v, _mm256_set1_epi16(int16_t(0x8081))), 7);
}

[[gnu::target("avx2")]] inline __m256i blend8(__m256i d, __m256i s) {
    const __m256i low_bytes = _mm256_set1_epi16(0x00FF);
    // One shuffle puts a in both 16-bit halves of each pixel.
    const __m256i alpha_words =
        _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1, 3, -1,
                         7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
    const __m256i a2 = _mm256_shuffle_epi8(s, alpha_words);
    const __m256i na = _mm256_xor_si256(a2, low_bytes);
    const __m256i s_ga = _mm256_or_si256(_mm256_srli_epi16(s, 8), _mm256_set1_epi32(0x00FF0000));
    const __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(s, low_bytes), a2),
                                        _mm256_mullo_epi16(_mm256_and_si256(d, low_bytes), na));
    const __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(s_ga, a2),
                                        _mm256_mullo_epi16(_mm256_srli_epi16(d, 8), na));
    return _mm256_or_si256(div255_8(lo), _mm256_slli_epi16(div255_8(hi), 8));
}

// The last count % 8 pixels through a mask: a needle's band row is a few
// vectors at most, and a scalar tail would cost as much as the rest.
[[gnu::target("avx2")]] void over_row_onto_avx2(uint32* dst, const uint32* under, const uint32* src,
                                                int32 count) {
    const __m256i magic = _mm256_set1_epi32(MAGIC);
    int32 i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = load8(src + i);
        store8(dst + i, _mm256_blendv_epi8(s, load8(under + i), _mm256_cmpeq_epi32(s, magic)));
    }
    if (i == count)
        return;
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i tail = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), lanes);
    const int* s_at = reinterpret_cast<const int*>(src + i);
    const int* u_at = reinterpret_cast<const int*>(under + i);
    const __m256i s = _mm256_maskload_epi32(s_at, tail);
    const __m256i u = _mm256_maskload_epi32(u_at, tail);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + i), tail,
                           _mm256_blendv_epi8(s, u, _mm256_cmpeq_epi32(s, magic)));
}

[[gnu::target("avx2")]] void over_row_avx2(uint32* dst, const uint32* src, int32 count) {
    over_row_onto_avx2(dst, dst, src, count);
}

[[gnu::target("avx2")]] void copy_row_avx2(uint32* dst, const uint32* src, int32 count) {
    if (count > SHORT_ROW) {
        std::memcpy(dst, src, size_t(count) * 4);
        return;
    }
    int32 i = 0;
    for (; i + 8 <= count; i += 8)
        store8(dst + i, load8(src + i));
    if (i == count)
        return;
    const __m256i tail =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + i), tail,
                           _mm256_maskload_epi32(reinterpret_cast<const int*>(src + i), tail));
}

[[gnu::target("avx2")]] void copy_rows_avx2(uint32* dst, int32 dstStride, const uint32* src,
                                            int32 srcStride, int32 count, int32 rows) {
    for (int32 row = 0; row < rows; ++row)
        copy_row_avx2(dst + ptrdiff_t(row) * dstStride, src + ptrdiff_t(row) * srcStride, count);
}

[[gnu::target("avx2")]] void over_rows_onto_avx2(uint32* dst, const uint32* under,
                                                 const uint32* src, int32 count, int32 rows,
                                                 int32 stride) {
    for (int32 row = 0; row < rows; ++row) {
        const size_t at = size_t(row) * size_t(stride);
        over_row_onto_avx2(dst + at, under + at, src + at, count);
    }
}

[[gnu::target("avx2")]] void alpha_row_avx2(uint32* dst, const uint32* src, int32 count) {
    const __m256i alpha = _mm256_set1_epi32(ALPHA_BITS);
    int32 i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i s = load8(src + i);
        const __m256i a = _mm256_and_si256(s, alpha);
        if (lanes8(_mm256_cmpeq_epi32(a, _mm256_setzero_si256())) == 0xFF)
            continue;
        if (lanes8(_mm256_cmpeq_epi32(a, alpha)) != 0xFF)
            s = blend8(load8(dst + i), s);
        store8(dst + i, s);
    }
    alpha_row_sse2(dst + i, src + i, count - i);
}

// ---- laying one row of an image's runs ----

using Run = painter::ImageRuns::Run;

// The part of a run within [x0, x1], or false when none is.
inline bool clip_run(const Run& run, int32 x0, int32 x1, int32& from, int32& count) {
    from = std::max(run.x, x0);
    count = std::min(run.x + run.count - 1, x1) - from + 1;
    return count > 0;
}

inline void blend_pixels(uint32* dst, const uint32* src, int32 count) {
    for (int32 i = 0; i < count; i++)
        dst[i] = painter_detail::Blend(dst[i], src[i], src[i] >> 24);
}

// Copies by whole vectors, the last one overlapping the one before: short
// runs cost a store or two and no call.
inline void copy_pixels_sse2(uint32* dst, const uint32* src, int32 count) {
    if (count >= 4) {
        for (int32 i = 0; i + 4 < count; i += 4)
            store4(dst + i, load4(src + i));
        store4(dst + count - 4, load4(src + count - 4));
        return;
    }
    for (int32 i = 0; i < count; i++)
        dst[i] = src[i];
}

// `to` and `from` are the destination and image rows; image pixel x lands on
// to[x + shift]. Runs wholly within [x0, x1] take the short way.
void lay_row_sse2(uint32* to, int32 shift, const uint32* from, const Run* runs, size_t count,
                  int32 x0, int32 x1) {
    for (size_t i = 0; i < count; i++) {
        const Run run = runs[i];
        if (!run.mixed && run.x >= x0 && run.x + run.count - 1 <= x1) {
            copy_pixels_sse2(to + (run.x + shift), from + run.x, run.count);
            continue;
        }
        int32 x, n;
        if (!clip_run(run, x0, x1, x, n))
            continue;
        if (!run.mixed)
            copy_pixels_sse2(to + (x + shift), from + x, n);
        else if (n >= 4)
            alpha_row_sse2(to + (x + shift), from + x, n);
        else
            blend_pixels(to + (x + shift), from + x, n);
    }
}

[[gnu::target("avx2")]] inline void copy_pixels_avx2(uint32* dst, const uint32* src, int32 count) {
    if (count >= 8) {
        for (int32 i = 0; i + 8 < count; i += 8)
            store8(dst + i, load8(src + i));
        store8(dst + count - 8, load8(src + count - 8));
        return;
    }
    copy_pixels_sse2(dst, src, count);
}

// Up to seven pixels mixed as one vector: masked loads read no pixel past
// the run, the masked store writes none.
[[gnu::target("avx2")]] inline void blend_few_avx2(uint32* dst, const uint32* src, int32 count) {
    const __m256i mask =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    int* d = reinterpret_cast<int*>(dst);
    const int* s = reinterpret_cast<const int*>(src);
    _mm256_maskstore_epi32(d, mask,
                           blend8(_mm256_maskload_epi32(d, mask), _mm256_maskload_epi32(s, mask)));
}

// Whole vectors through AlphaRow's loop, the rest as one masked vector (a
// mix cannot overlap the one before, as a copy can: it would mix twice).
[[gnu::target("avx2")]] inline void mix_pixels_avx2(uint32* dst, const uint32* src, int32 count) {
    const int32 whole = count & ~7;
    if (whole != 0)
        alpha_row_avx2(dst, src, whole);
    if (count - whole > 1)
        blend_few_avx2(dst + whole, src + whole, count - whole);
    else if (count - whole == 1)
        blend_pixels(dst + whole, src + whole, 1);
}

// lay_row_sse2's walk with AVX2 copies and mixes (a target attribute cannot
// follow a template parameter, so the walk is written out for each).
[[gnu::target("avx2")]] void lay_row_avx2(uint32* to, int32 shift, const uint32* from,
                                          const Run* runs, size_t count, int32 x0, int32 x1) {
    for (size_t i = 0; i < count; i++) {
        const Run run = runs[i];
        if (!run.mixed && run.x >= x0 && run.x + run.count - 1 <= x1) {
            copy_pixels_avx2(to + (run.x + shift), from + run.x, run.count);
            continue;
        }
        int32 x, n;
        if (!clip_run(run, x0, x1, x, n))
            continue;
        if (!run.mixed)
            copy_pixels_avx2(to + (x + shift), from + x, n);
        else
            mix_pixels_avx2(to + (x + shift), from + x, n);
    }
}

// ---- the choice ----

struct RowKernels {
    void (*over)(uint32* dst, const uint32* src, int32 count);
    void (*copy)(uint32* dst, const uint32* src, int32 count);
    void (*copy_rows)(uint32* dst, int32 dstStride, const uint32* src, int32 srcStride, int32 count,
                      int32 rows);
    void (*over_onto)(uint32* dst, const uint32* under, const uint32* src, int32 count);
    void (*over_rows_onto)(uint32* dst, const uint32* under, const uint32* src, int32 count,
                           int32 rows, int32 stride);
    void (*alpha)(uint32* dst, const uint32* src, int32 count);
    void (*lay_row)(uint32* to, int32 shift, const uint32* from, const Run* runs, size_t count,
                    int32 x0, int32 x1);
};

constexpr RowKernels SSE2_KERNELS{over_row_sse2,      copy_row_sse2,       copy_rows_sse2,
                                  over_row_onto_sse2, over_rows_onto_sse2, alpha_row_sse2,
                                  lay_row_sse2};
constexpr RowKernels AVX2_KERNELS{over_row_avx2,      copy_row_avx2,       copy_rows_avx2,
                                  over_row_onto_avx2, over_rows_onto_avx2, alpha_row_avx2,
                                  lay_row_avx2};

bool cpu_has_avx2() {
    return __builtin_cpu_supports("avx2");
}

const RowKernels& best_kernels() {
    return cpu_has_avx2() ? AVX2_KERNELS : SSE2_KERNELS;
}

const RowKernels& kernels_on(painter::RowIsa isa) {
    return isa == painter::RowIsa::kAvx2 ? AVX2_KERNELS : SSE2_KERNELS;
}

// ---- ImageRuns ----

enum class Laying { kKeep, kReplace, kMix };

struct Sorter {
    drawing_mode mode;
    bool hasAlpha;

    Laying operator()(uint32 pixel) const {
        if (mode == B_OP_COPY || (mode == B_OP_ALPHA && !hasAlpha))
            return Laying::kReplace;
        if (mode == B_OP_ALPHA) {
            const uint32 a = pixel >> 24;
            return a == 0 ? Laying::kKeep : a == 255 ? Laying::kReplace : Laying::kMix;
        }
        return pixel == B_TRANSPARENT_MAGIC_RGBA32 ? Laying::kKeep : Laying::kReplace;
    }
};

}  // namespace

namespace painter {

void OverRow(uint32* dst, const uint32* src, int32 count) {
    best_kernels().over(dst, src, count);
}

void CopyRow(uint32* dst, const uint32* src, int32 count) {
    best_kernels().copy(dst, src, count);
}

void CopyRows(uint32* dst, int32 dstStride, const uint32* src, int32 srcStride, int32 count,
              int32 rows) {
    best_kernels().copy_rows(dst, dstStride, src, srcStride, count, rows);
}

void OverRowOnto(uint32* dst, const uint32* under, const uint32* src, int32 count) {
    best_kernels().over_onto(dst, under, src, count);
}

void OverRowsOnto(uint32* dst, const uint32* under, const uint32* src, int32 count, int32 rows,
                  int32 stride) {
    best_kernels().over_rows_onto(dst, under, src, count, rows, stride);
}

void AlphaRow(uint32* dst, const uint32* src, int32 count) {
    best_kernels().alpha(dst, src, count);
}

bool RowIsaSupported(RowIsa isa) {
    return isa == RowIsa::kSse2 || cpu_has_avx2();
}

void OverRowOn(RowIsa isa, uint32* dst, const uint32* src, int32 count) {
    kernels_on(isa).over(dst, src, count);
}

void OverRowOntoOn(RowIsa isa, uint32* dst, const uint32* under, const uint32* src, int32 count) {
    kernels_on(isa).over_onto(dst, under, src, count);
}

void OverRowsOntoOn(RowIsa isa, uint32* dst, const uint32* under, const uint32* src, int32 count,
                    int32 rows, int32 stride) {
    kernels_on(isa).over_rows_onto(dst, under, src, count, rows, stride);
}

void CopyRowOn(RowIsa isa, uint32* dst, const uint32* src, int32 count) {
    kernels_on(isa).copy(dst, src, count);
}

void AlphaRowOn(RowIsa isa, uint32* dst, const uint32* src, int32 count) {
    kernels_on(isa).alpha(dst, src, count);
}

bool ImageRuns::Build(const PixelSpan& image, drawing_mode mode, bool imageHasAlpha) {
    fRuns.clear();
    fRowRuns.clear();
    fWidth = 0;
    fHeight = 0;
    if (image.bits == nullptr || image.width <= 0 || image.height <= 0)
        return true;
    const Sorter sort{mode, imageHasAlpha};
    try {
        fRowRuns.reserve(size_t(image.height) + 1);
        for (int32 y = 0; y < image.height; y++) {
            fRowRuns.push_back(fRuns.size());
            const uint32* row = image.Row(y);
            // A run is every pixel between two kept ones: mixed when any of
            // them is (AlphaRow replaces the opaque ones exactly and fast, and
            // the meter's soft edges lie one pixel wide against the plate),
            // else copied.
            for (int32 x = 0; x < image.width;) {
                if (sort(row[x]) == Laying::kKeep) {
                    x++;
                    continue;
                }
                int32 end = x;
                bool mixed = false;
                for (Laying laying; end < image.width && (laying = sort(row[end])) != Laying::kKeep;
                     end++)
                    mixed = mixed || laying == Laying::kMix;
                fRuns.push_back({x, end - x, mixed});
                x = end;
            }
        }
        fRowRuns.push_back(fRuns.size());
    } catch (const std::bad_alloc&) {
        fRuns.clear();
        fRowRuns.clear();
        return false;
    }
    fWidth = image.width;
    fHeight = image.height;
    return true;
}

void ImageRuns::Lay(const PixelSpan& dst, int32 left, int32 top, const PixelSpan& image,
                    BRect area) const {
    LayOn(cpu_has_avx2() ? RowIsa::kAvx2 : RowIsa::kSse2, dst, left, top, image, area);
}

void ImageRuns::LayOn(RowIsa isa, const PixelSpan& dst, int32 left, int32 top,
                      const PixelSpan& image, BRect area) const {
    if (dst.bits == nullptr || image.bits == nullptr || !area.IsValid() || fWidth == 0)
        return;
    // In image coordinates: the area, within the image as it is and as it
    // was sorted, and where it lands within dst.
    using painter_detail::Box;
    Box box = painter_detail::BoxOf(area) &
              Box{0, 0, std::min(fWidth, image.width) - 1, std::min(fHeight, image.height) - 1};
    const auto within = [](int64_t v) {
        return int32(std::clamp<int64_t>(v, -(int64_t{1} << 30), int64_t{1} << 30));
    };
    box = box & Box{within(-int64_t{left}), within(-int64_t{top}),
                    within(int64_t{dst.width} - 1 - left), within(int64_t{dst.height} - 1 - top)};
    if (box.Empty())
        return;
    const RowKernels& kernels = kernels_on(isa);
    for (int32 y = box.y0; y <= box.y1; y++) {
        const size_t first = fRowRuns[size_t(y)];
        kernels.lay_row(dst.Row(y + top), left, image.Row(y), fRuns.data() + first,
                        fRowRuns[size_t(y) + 1] - first, box.x0, box.x1);
    }
}

}  // namespace painter
