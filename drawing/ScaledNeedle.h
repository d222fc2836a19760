// A needle drawn at a scale S above 1: the needle of NeedleGeometry.h, S
// times as large, drawn at that size rather than enlarged.
//
// Its centre line is the 1x needle's: from its pivot (74 or 224, 95 in frame
// coordinates; the 1x line straight up covers the columns either side of
// x = 74) at the table angle, up to the tip 80 pixels out (row 95 - 80 sin),
// down to the bottom of the pivot's row (hidden under the cover's hump). At S
// it is S pixels wide across its direction, and each pixel takes the share
// of its area the needle covers, computed exactly row by row. A pixel mixes
// the needle colour in as color_blend mixes (c + trunc(w (old - c)), w the
// share of the old value that survives), in the colour as it stands when
// the row begins; pixels covered by less than 1/256
// are left alone. Where the 1x needle keeps a floor of 20 % on both its
// pixels (it is one pixel wide), the wider one needs none.
//
// Called by VUView::DrawVU with the drawing lock held, on the window's or
// the audio thread: nothing here allocates or locks.
#pragma once

#include <cstdint>

#include "interface/Region.h"

// Draws the needle turning about frame column pivot_x at table index
// `index` (0..1440; the tables must be filled) into a frame of width by
// height pixels (300 S by 100 S, rows without gaps). The colour is read
// afresh for every row from three bytes red, green, blue that another
// thread may write meanwhile. With a cover (a foreground of the frame's
// size laid over in B_OP_OVER), only the pixels under its transparent
// magic are mixed, as smooth_line_under does.
void scaled_needle(uint32_t* pixels, int32_t width, int32_t height, float scale, int32_t pivot_x,
                   int32_t index, uint8_t* live_needle_rgb, const uint32_t* cover = nullptr);

// The pixels it touches, gathered in bands of band_rows rows (band k holds
// rows k band_rows to (k + 1) band_rows - 1): bands[k] the box of the
// needle's pixels there, invalid where it has none. `count` bands are
// written, all that the frame's height holds.
void scaled_needle_bands(int32_t width, int32_t height, float scale, int32_t pivot_x, int32_t index,
                         int32_t band_rows, clipping_rect* bands, int32_t count);
