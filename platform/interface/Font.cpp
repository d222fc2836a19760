// BFont: the plain and bold sans faces, measured through the glyph cache.
// The fonts are plain values; FreeType starts when the first one is measured.
#include "interface/Font.h"

#include <cstring>

#include "interface/GlyphCache.h"

namespace {
// Text is measured by decoding UTF-8 one code point at a time and adding up the whole-pixel
// advances of the cached glyphs. A font holds just a size and a weight, and these pick the face
// and scale on each call.
const BFont kPlainFont;
const BFont kBoldFont = [] {
    BFont font;
    font.SetBold(true);
    return font;
}();
}  // namespace

const BFont* const be_plain_font = &kPlainFont;
const BFont* const be_bold_font = &kBoldFont;

BFont::BFont() = default;

BFont::BFont(const BFont* other) : BFont(other != nullptr ? *other : BFont()) {}

// Zero, negative and NaN sizes fail the test and leave the old size in place.
void BFont::SetSize(float size) {
    if (size > 0)
        fSize = size;
}

float BFont::StringWidth(const char* utf8) const {
    return utf8 != nullptr ? StringWidth(utf8, int32(strlen(utf8))) : 0;
}

float BFont::StringWidth(const char* utf8, int32 length) const {
    if (utf8 == nullptr || length <= 0)
        return 0;
    int32 width = 0;
    // A terminating zero before length bytes ends the text early.
    const char* end = utf8 + strnlen(utf8, size_t(length));
    for (const char* p = utf8; p < end;) {
        uint32 codePoint;
        // The decoder has already moved p past the bad byte, so the loop still advances.
        if (!glyph_cache::NextCodePoint(p, end, &codePoint))
            continue;
        if (auto glyph = glyph_cache::Get(fBold, fSize, codePoint))
            width += glyph->advance;
    }
    return float(width);
}

void BFont::GetHeight(font_height* height) const {
    if (height == nullptr)
        return;
    glyph_cache::Metrics m = glyph_cache::GetMetrics(fBold, fSize);
    *height = {m.ascent, m.descent, m.leading};
}
