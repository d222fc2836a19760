// The needle line: an anti-aliased line two pixels wide, mixed pixel by pixel
// into a 300-pixel-wide frame of 4-byte B, G, R, A pixels.
//
// Called by VUView::DrawVU, on the window's thread or the audio thread, with
// the drawing lock held; the frame memory is the offscreen bitmap's.
#pragma once

#include <cstdint>

#include "interface/GraphicsDefs.h"

constexpr int32_t FRAME_WIDTH = 300;  // pixels a row of the frame
constexpr int32_t FRAME_HEIGHT = 100;

// One frame pixel as color_blend sees it: bytes blue, green, red, alpha in
// memory order. It aliases the frame's 32-bit pixel words.
struct [[gnu::may_alias]] bit_color {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t alpha;
};

// Mixes `color` into `*pixel`: `weight` is the share of the old value that
// survives, limited to 0.8 so that every touched pixel takes at least 20 % of
// the colour. Each of blue, green, red becomes c + trunc(w * (old - c)); the
// alpha byte is left alone.
void color_blend(rgb_color& color, bit_color* pixel, float weight);

// color_blend on a whole frame word (bytes B, G, R, A), as one vector
// operation: the same single-precision products and truncations, the same
// bytes, the alpha byte kept. For weights from 0 up (callers pass none
// below); the line drawer mixes through it.
uint32_t color_blend_word(uint32_t pixel, rgb_color color, float weight);

// Draws the line from (x0, y0) to (x1, y1) in `needle` into `pixels`, 300
// pixels a row. No clipping: the caller keeps every touched pixel inside the
// buffer (for the needles: the rows between tip and pivot, one column either
// side of the line). A zero-length line touches the start pixel and its left
// neighbour.
void smooth_line(uint32_t* pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                 rgb_color needle);

// The same, with the needle colour read afresh at every mixing step from
// three bytes red, green, blue (the preferences' needle_red, needle_green,
// needle_blue) that another thread may write meanwhile: each byte is read
// atomically, so a frame may mix old and new channels but never races.
void smooth_line(uint32_t* pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                 uint8_t* live_needle_rgb);

// The same, mixing only the pixels that `cover`, a 300 by 100 foreground
// laid over the frame in B_OP_OVER, lets show (its transparent magic): the
// others are the cover's own already, and the line lies under them. Drawn
// after the cover, it leaves the pixels drawing first and laying the cover
// over would.
void smooth_line_under(uint32_t* pixels, const uint32_t* cover, int32_t x0, int32_t y0, int32_t x1,
                       int32_t y1, uint8_t* live_needle_rgb);

// The pixels smooth_line touches for a line, row by row: for each row from
// top to bottom, the leftmost and rightmost column touched (left > right for
// a row in between that is not touched). Computed by the line's own steps,
// without drawing. Rows outside the frame are not kept, and columns are
// those of the line's own row: the caller draws only lines inside the frame.
struct LineFootprint {
    int32_t top = 0;
    int32_t bottom = -1;  // empty while bottom < top
    int16_t left[FRAME_HEIGHT];
    int16_t right[FRAME_HEIGHT];
};
void line_footprint(int32_t x0, int32_t y0, int32_t x1, int32_t y1, LineFootprint* footprint);
