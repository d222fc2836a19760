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
