// DrawString: glyph coverage from the glyph cache mixed with the high colour.
// The pen starts at origin (rounded to whole pixels), advances by each
// glyph's whole-pixel advance without kerning, and the baseline is the top
// edge of row origin.y: glyphs without descenders end on row origin.y - 1.
#include <cmath>
#include <cstring>

#include "interface/Font.h"
#include "interface/GlyphCache.h"
#include "interface/Painter.h"
#include "interface/PainterPixels.h"

using namespace painter_detail;

namespace painter {

BPoint DrawString(const PixelSpan& span, const DrawState& state, const BFont& font,
                  const char* utf8, int32 length, BPoint origin, float scale) {
    if (utf8 == nullptr || length <= 0)
        return origin;
    Box clip = ClipBox(span, state);
    Ink ink(state);
    int32 penX = PixelIndex(origin.x), baseline = PixelIndex(origin.y), advanced = 0;
    const char* end = utf8 + strnlen(utf8, size_t(length));
    for (const char* p = utf8; p < end;) {
        uint32 codePoint;
        if (!glyph_cache::NextCodePoint(p, end, &codePoint))
            continue;
        auto glyph = glyph_cache::Get(font.IsBold(), font.Size(), codePoint);
        if (glyph == nullptr)
            continue;
        int32 placed = advanced;
        if (scale != 1) {
            // The font's advance at its own size decides where the next
            // glyph goes; the drawn one is the font's at the larger size.
            const int32 unitAdvance = glyph->advance;
            glyph = glyph_cache::Get(font.IsBold(), font.Size() * scale, codePoint);
            if (glyph == nullptr) {
                advanced += unitAdvance;
                continue;
            }
            placed = int32(std::lround(double(advanced) * scale));
            advanced += unitAdvance;
        } else {
            advanced += glyph->advance;
        }
        int32 gx = penX + placed + glyph->left, gy = baseline - glyph->top;
        Box box = Box{gx, gy, gx + glyph->width - 1, gy + glyph->rows - 1} & clip;
        for (int32 y = box.y0; y <= box.y1; y++) {
            uint32* row = span.Row(y);
            const uint8* coverage = glyph->coverage.data() + ptrdiff_t(y - gy) * glyph->width;
            for (int32 x = box.x0; x <= box.x1; x++)
                if (uint32 c = coverage[x - gx]; c != 0)
                    ink.Apply(row[x], c);
        }
    }
    return BPoint(origin.x + float(std::lround(double(advanced) * scale)), origin.y);
}

}  // namespace painter
