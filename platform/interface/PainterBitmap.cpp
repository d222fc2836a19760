// DrawBitmap: copying, keying and alpha-mixing a bitmap into a span. The
// meter blits whole 300x100 images in B_OP_OVER and B_OP_ALPHA every frame:
// unscaled rows go through the vector row kernels (PixelRows.h), scaled ones
// through one loop a mode; nothing is allocated.
#include <cstring>

#include "interface/Painter.h"
#include "interface/PainterPixels.h"
#include "interface/PixelRows.h"
#include "interface/Region.h"

using namespace painter_detail;

namespace {

enum class Kernel { kCopy, kOver, kAlpha };

// One row of n destination pixels; src(i) is the source pixel for d[i].
template <Kernel K, class Source>
inline void BlitRow(uint32* __restrict d, int32 n, Source src) {
    for (int32 i = 0; i < n; i++) {
        uint32 s = src(i);
        if constexpr (K == Kernel::kCopy) {
            d[i] = s;
        } else if constexpr (K == Kernel::kOver) {
            uint32 keep = 0u - uint32(s == B_TRANSPARENT_MAGIC_RGBA32);  // branch-free: vectorises
            d[i] = (d[i] & keep) | (s & ~keep);
        } else {
            uint32 a = s >> 24;
            if (a == 255)
                d[i] = s;
            else if (a != 0)
                d[i] = Blend(d[i], s, a);
        }
    }
}

struct Mapping {
    int32 dx0, dy0, n, rows;  // the destination pixels drawn
    int32 sx0, sy0;           // the source pixel of (dx0, dy0) when not scaled
    bool scaled;
    // Scaled: the source rectangle and the destination rectangle it fills.
    Box src, dst;
    int32 SourceX(int32 x) const {
        return src.x0 + int32(int64(x - dst.x0) * (src.x1 - src.x0 + 1) / (dst.x1 - dst.x0 + 1));
    }
    int32 SourceY(int32 y) const {
        return src.y0 + int32(int64(y - dst.y0) * (src.y1 - src.y0 + 1) / (dst.y1 - dst.y0 + 1));
    }
};

template <Kernel K>
void Blit(const PixelSpan& span, const PixelSpan& source, const Mapping& m) {
    if constexpr (K == Kernel::kCopy) {
        // All rows in one call: a needle's band is many short rows.
        if (!m.scaled && m.rows > 0 && span.bytes_per_row % 4 == 0 &&
            source.bytes_per_row % 4 == 0) {
            painter::CopyRows(span.Row(m.dy0) + m.dx0, int32(span.bytes_per_row / 4),
                              source.Row(m.sy0) + m.sx0, int32(source.bytes_per_row / 4), m.n,
                              m.rows);
            return;
        }
    }
    for (int32 r = 0; r < m.rows; r++) {
        uint32* d = span.Row(m.dy0 + r) + m.dx0;
        if (!m.scaled) {
            const uint32* s = source.Row(m.sy0 + r) + m.sx0;
            if constexpr (K == Kernel::kCopy)
                painter::CopyRow(d, s, m.n);
            else if constexpr (K == Kernel::kOver)
                painter::OverRow(d, s, m.n);
            else
                painter::AlphaRow(d, s, m.n);
        } else {
            const uint32* s = source.Row(m.SourceY(m.dy0 + r));
            BlitRow<K>(d, m.n, [s, &m](int32 i) { return s[m.SourceX(m.dx0 + i)]; });
        }
    }
}

}  // namespace

namespace painter {

void DrawBitmap(const PixelSpan& span, const DrawState& state, const PixelSpan& source,
                bool srcHasAlpha, BRect srcRect, BRect dstRect) {
    DrawBitmap(span, state, source, srcHasAlpha, srcRect, dstRect, nullptr, 0);
}

void DrawBitmap(const PixelSpan& span, const DrawState& state, const PixelSpan& source,
                bool srcHasAlpha, BRect srcRect, BRect dstRect, const clipping_rect* clips,
                int32 clipCount) {
    if (source.bits == nullptr || !srcRect.IsValid() || !dstRect.IsValid())
        return;
    Box src = BoxOf(srcRect), dst = BoxOf(dstRect);
    Mapping m{};
    m.scaled = src.x1 - src.x0 != dst.x1 - dst.x0 || src.y1 - src.y0 != dst.y1 - dst.y0;
    Box sourceBounds{0, 0, source.width - 1, source.height - 1};
    if (!m.scaled) {
        // Keep only pixels whose source lies inside the bitmap.
        Box inside = src & sourceBounds;
        dst = Box{dst.x0 + inside.x0 - src.x0, dst.y0 + inside.y0 - src.y0,
                  dst.x1 + inside.x1 - src.x1, dst.y1 + inside.y1 - src.y1};
        src = inside;
    } else {
        Box inside = src & sourceBounds;  // a scaled source must lie within the bitmap
        if (inside.x0 != src.x0 || inside.y0 != src.y0 || inside.x1 != src.x1 ||
            inside.y1 != src.y1)
            return;
    }
    if (src.Empty())
        return;
    m.src = src;
    m.dst = dst;
    const Box clip = ClipBox(span, state);

    // The setup above is done once; each clip box only cuts the rows.
    auto blit = [&](const Box& box) {
        Box draw = dst & box;
        if (draw.Empty())
            return;
        m.dx0 = draw.x0;
        m.dy0 = draw.y0;
        m.n = draw.x1 - draw.x0 + 1;
        m.rows = draw.y1 - draw.y0 + 1;
        m.sx0 = src.x0 + (draw.x0 - dst.x0);
        m.sy0 = src.y0 + (draw.y0 - dst.y0);
        switch (state.mode) {
            case B_OP_COPY:
                Blit<Kernel::kCopy>(span, source, m);
                break;
            case B_OP_ALPHA:
                if (srcHasAlpha)
                    Blit<Kernel::kAlpha>(span, source, m);
                else
                    Blit<Kernel::kCopy>(span, source, m);
                break;
            default:  // B_OP_OVER, and the modes this painter does not mix by
                Blit<Kernel::kOver>(span, source, m);
                break;
        }
    };
    if (!clips) {
        blit(clip);
        return;
    }
    for (int32 i = 0; i < clipCount; i++)
        blit(clip & Box{clips[i].left, clips[i].top, clips[i].right, clips[i].bottom});
}

}  // namespace painter
