// Private to the painter: the clip box in whole pixels and the per-pixel ink
// that every drawing operation writes through.
#pragma once

#include <algorithm>
#include <cmath>

#include "interface/Painter.h"

namespace painter_detail {

// A rectangle of whole pixels, edges inclusive.
struct Box {
    int32 x0, y0, x1, y1;
    bool Empty() const { return x0 > x1 || y0 > y1; }
    bool Contains(int32 x, int32 y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    Box operator&(const Box& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
};

// Kit coordinates name pixels; round to the nearest so that 9.9999 is pixel 10.
// Clamped so that absurd coordinates cannot overflow or loop for long.
inline int32 PixelIndex(float v) {
    if (!(v == v))
        return 0;  // NaN
    return int32(std::clamp(std::floor(v + 0.5f), -1048576.0f, 1048576.0f));
}

inline Box BoxOf(BRect r) {
    return {PixelIndex(r.left), PixelIndex(r.top), PixelIndex(r.right), PixelIndex(r.bottom)};
}

// The pixels an operation may touch: the clip within the span.
inline Box ClipBox(const PixelSpan& span, const DrawState& state) {
    if (!state.clip.IsValid() || span.bits == nullptr)
        return {0, 0, -1, -1};
    return BoxOf(state.clip) & Box{0, 0, span.width - 1, span.height - 1};
}

inline uint32 PixelOf(rgb_color c) {
    return uint32(c.blue) | uint32(c.green) << 8 | uint32(c.red) << 16 | uint32(c.alpha) << 24;
}

// x / 255 rounded down, exact for 0 <= x <= 255 * 255.
inline uint32 Div255(uint32 x) {
    return (x + 1 + (x >> 8)) >> 8;
}

// Mixes src over dst by a (0..255): each colour channel becomes
// (src * a + dst * (255 - a)) / 255, and alpha becomes a + dst_a * (255 - a) / 255,
// so an opaque destination stays opaque. Two channels share a 32-bit word.
inline uint32 Blend(uint32 dst, uint32 src, uint32 a) {
    const uint32 m = 0x00FF00FF;
    uint32 na = 255 - a;
    uint32 lo = (src & m) * a + (dst & m) * na;
    uint32 hi = (((src >> 8) & m) | 0x00FF0000) * a + ((dst >> 8) & m) * na;
    lo = ((lo + 0x00010001 + ((lo >> 8) & m)) >> 8) & m;
    hi = ((hi + 0x00010001 + ((hi >> 8) & m)) >> 8) & m;
    return lo | hi << 8;
}

// The colour and mode of a shape, applied to one pixel at a coverage.
struct Ink {
    uint32 pixel;
    uint32 alpha;  // the colour's alpha in B_OP_ALPHA, else 255
    bool invert;

    Ink(const DrawState& state)
        : pixel(PixelOf(state.high)),
          alpha(state.mode == B_OP_ALPHA ? state.high.alpha : 255),
          invert(state.mode == B_OP_INVERT) {}

    // Whole coverage in a mode that writes the colour: a plain store.
    bool Opaque() const { return alpha == 255 && !invert; }

    void Apply(uint32& dst, uint32 coverage) const {
        if (invert) {
            if (coverage >= 128)
                dst ^= 0x00FFFFFF;
            return;
        }
        uint32 a = alpha == 255 ? coverage : Div255(alpha * coverage);
        if (a == 255 && alpha == 255)
            dst = pixel;
        else if (a != 0)
            dst = Blend(dst, pixel, a);
    }

    void Span(uint32* row, int32 x0, int32 x1) const {
        if (Opaque()) {
            std::fill(row + x0, row + x1 + 1, pixel);
            return;
        }
        for (int32 x = x0; x <= x1; x++)
            Apply(row[x], 255);
    }
};

}  // namespace painter_detail
