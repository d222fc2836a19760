// The figures and letters printed on the standard dials, as strokes: each
// glyph is a few polylines on a grid 6 units high, drawn as lines with round
// ends at any size, so that a dial painted at twice the size is twice as
// sharp rather than twice as blurred.
//
// Glyphs: the digits, + - % and the capitals of the dials' legends (A B C D
// E I K L M N O P R S T U V). Any other character is left out.
//
// Threads: constant tables and plain functions; any thread.
#pragma once

#include <cstdint>
#include <span>

struct StrokePoint {
    float x;  // units from the glyph's left edge
    float y;  // units from its top, 6 at the baseline
};

// One glyph: its width in units and its polylines.
struct StrokeGlyph {
    float width;
    std::span<const std::span<const StrokePoint>> strokes;
};

constexpr float STROKE_FONT_HEIGHT = 6.0f;  // units, cap height
constexpr float STROKE_FONT_GAP = 1.2f;     // units between two glyphs

// The glyph of `c`, or null when the font has none.
const StrokeGlyph* stroke_glyph(char c);

// The width of `text` in units (glyphs and the gaps between them).
float stroke_text_width(const char* text);
