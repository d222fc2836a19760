// Private to BFont and the painter: glyphs rendered by FreeType, cached by
// (face, size, code point), and the face metrics. All functions may be called
// from any thread; one mutex guards FreeType, fontconfig and the cache.
// FreeType and fontconfig are started on first use, never at load time.
#pragma once

#include <memory>
#include <vector>

#include "support/SupportDefs.h"

namespace glyph_cache {

struct Glyph {
    int32 left = 0;               // from the pen to the first column of the coverage
    int32 top = 0;                // from the baseline up to the first row
    int32 width = 0;              // coverage columns
    int32 rows = 0;               // coverage rows
    int32 advance = 0;            // whole pixels the pen moves
    std::vector<uint8> coverage;  // rows * width, 0..255
};

// Null for code points that draw nothing (controls) or when no face loads.
std::shared_ptr<const Glyph> Get(bool bold, float size, uint32 codePoint);

struct Metrics {
    float ascent, descent, leading;
};
Metrics GetMetrics(bool bold, float size);

// Decodes the UTF-8 character at p (before end) and moves p past it; invalid
// bytes are skipped one at a time and give no character (returns false).
bool NextCodePoint(const char*& p, const char* end, uint32* codePoint);

}  // namespace glyph_cache
