// Painter: the software drawing operations on a B_RGB32 pixel span.
#include "interface/Painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct Box {
    int32 x0, y0, x1, y1;  // inclusive
    bool Empty() const { return x0 > x1 || y0 > y1; }
};

int32 PixelIndex(float v) {
    return int32(std::floor(v + 0.5f));
}

Box ClipBox(const PixelSpan& span, const DrawState& state) {
    Box b{std::max(0, PixelIndex(state.clip.left)), std::max(0, PixelIndex(state.clip.top)),
          std::min(span.width - 1, PixelIndex(state.clip.right)),
          std::min(span.height - 1, PixelIndex(state.clip.bottom))};
    if (!state.clip.IsValid())
        b.x1 = b.x0 - 1;
    return b;
}

uint32 PixelOf(rgb_color c) {
    return uint32(c.blue) | uint32(c.green) << 8 | uint32(c.red) << 16 | uint32(c.alpha) << 24;
}

}  // namespace

namespace painter {

void FillRect(const PixelSpan& span, const DrawState& state, BRect rect) {
    if (!rect.IsValid())
        return;
    Box clip = ClipBox(span, state);
    Box b{std::max(clip.x0, PixelIndex(rect.left)), std::max(clip.y0, PixelIndex(rect.top)),
          std::min(clip.x1, PixelIndex(rect.right)), std::min(clip.y1, PixelIndex(rect.bottom))};
    if (b.Empty())
        return;
    uint32 pixel = PixelOf(state.high);
    for (int32 y = b.y0; y <= b.y1; y++)
        std::fill(span.Row(y) + b.x0, span.Row(y) + b.x1 + 1, pixel);
}

void StrokeRect(const PixelSpan&, const DrawState&, BRect) {}
void StrokeLine(const PixelSpan&, const DrawState&, BPoint, BPoint) {}
void FillTriangle(const PixelSpan&, const DrawState&, BPoint, BPoint, BPoint) {}
void StrokeTriangle(const PixelSpan&, const DrawState&, BPoint, BPoint, BPoint) {}
void FillEllipse(const PixelSpan&, const DrawState&, BRect) {}
void StrokeEllipse(const PixelSpan&, const DrawState&, BRect) {}
void FillRoundRect(const PixelSpan&, const DrawState&, BRect, float) {}
void StrokeRoundRect(const PixelSpan&, const DrawState&, BRect, float) {}

void DrawBitmap(const PixelSpan& span, const DrawState& state, const PixelSpan& src, bool,
                BRect srcRect, BRect dstRect) {
    Box clip = ClipBox(span, state);
    int32 sx0 = PixelIndex(srcRect.left), sy0 = PixelIndex(srcRect.top);
    int32 dx0 = PixelIndex(dstRect.left), dy0 = PixelIndex(dstRect.top);
    int32 w = PixelIndex(dstRect.right) - dx0 + 1, h = PixelIndex(dstRect.bottom) - dy0 + 1;
    for (int32 y = std::max(dy0, clip.y0); y < dy0 + h && y <= clip.y1; y++) {
        int32 sy = sy0 + (y - dy0);
        if (sy < 0 || sy >= src.height)
            continue;
        for (int32 x = std::max(dx0, clip.x0); x < dx0 + w && x <= clip.x1; x++) {
            int32 sx = sx0 + (x - dx0);
            if (sx >= 0 && sx < src.width)
                span.Row(y)[x] = src.Row(sy)[sx];
        }
    }
}

BPoint DrawString(const PixelSpan&, const DrawState&, const BFont&, const char*, int32,
                  BPoint origin) {
    return origin;
}

}  // namespace painter
