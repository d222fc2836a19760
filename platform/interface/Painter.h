// The software painter: every drawing operation of the kits, on a span of
// B_RGB32 pixels (4 bytes a pixel, B, G, R, A in memory). Views translate their
// coordinates into the span's and pass the clip (the visible part of the view,
// in span coordinates, inclusive edges) with every call; nothing is drawn
// outside the clip or the span. Coordinates follow the kits' convention: the
// pixel (x, y) covers the square from (x, y) to (x + 1, y + 1), and a rectangle
// includes its right and bottom edges.
#pragma once

#include "interface/GraphicsDefs.h"
#include "interface/Point.h"
#include "interface/Rect.h"
#include "support/SupportDefs.h"

class BFont;
struct clipping_rect;

struct PixelSpan {
    uint8* bits = nullptr;
    int32 width = 0;
    int32 height = 0;
    int32 bytes_per_row = 0;

    uint32* Row(int32 y) const { return reinterpret_cast<uint32*>(bits + y * bytes_per_row); }
    BRect Bounds() const { return BRect(0, 0, float(width - 1), float(height - 1)); }
};

struct DrawState {
    BRect clip;  // in span coordinates; pixels outside are never touched
    rgb_color high = {0, 0, 0, 255};
    rgb_color low = {255, 255, 255, 255};
    drawing_mode mode = B_OP_COPY;
    source_alpha alpha_source = B_PIXEL_ALPHA;
    alpha_function alpha_func = B_ALPHA_OVERLAY;
    float pen_size = 1;
};

namespace painter {

// Solid shapes in the high colour (the caller passes low as high to fill
// with the low colour). B_OP_ALPHA mixes by the colour's alpha; the other
// modes write the colour.
void FillRect(const PixelSpan& span, const DrawState& state, BRect rect);
void StrokeRect(const PixelSpan& span, const DrawState& state, BRect rect);
// A one-pixel line (pen_size wide) through the centres of the end pixels.
void StrokeLine(const PixelSpan& span, const DrawState& state, BPoint from, BPoint to);
void FillTriangle(const PixelSpan& span, const DrawState& state, BPoint a, BPoint b, BPoint c);
void StrokeTriangle(const PixelSpan& span, const DrawState& state, BPoint a, BPoint b, BPoint c);
void FillEllipse(const PixelSpan& span, const DrawState& state, BRect rect);
void StrokeEllipse(const PixelSpan& span, const DrawState& state, BRect rect);
void FillRoundRect(const PixelSpan& span, const DrawState& state, BRect rect, float radius);
void StrokeRoundRect(const PixelSpan& span, const DrawState& state, BRect rect, float radius);

// Draws src's rectangle srcRect scaled into dstRect (same size: a copy).
// B_OP_COPY copies; B_OP_OVER leaves out B_TRANSPARENT_MAGIC_RGBA32 pixels;
// B_OP_ALPHA with B_PIXEL_ALPHA and B_ALPHA_OVERLAY mixes each source pixel by
// its alpha a: c = (src * a + dst * (255 - a)) / 255. srcHasAlpha false says the
// source has no alpha channel (B_RGB32): it is then opaque in B_OP_ALPHA.
void DrawBitmap(const PixelSpan& span, const DrawState& state, const PixelSpan& src,
                bool srcHasAlpha, BRect srcRect, BRect dstRect);
// The same, drawn only inside clips (count boxes in span coordinates, which
// must not overlap), within state.clip: each pixel is drawn once at most.
void DrawBitmap(const PixelSpan& span, const DrawState& state, const PixelSpan& src,
                bool srcHasAlpha, BRect srcRect, BRect dstRect, const clipping_rect* clips,
                int32 count);

// Anti-aliased text in the high colour with its baseline starting at origin.
// Returns the pen position after the last glyph. At a scale above 1 the
// glyphs are the font's at `scale` times its size, each placed where the
// font's own advances put it, times the scale: the text is as wide as the
// font says, in pixels of that scale.
BPoint DrawString(const PixelSpan& span, const DrawState& state, const BFont& font,
                  const char* utf8, int32 length, BPoint origin, float scale = 1);

}  // namespace painter
