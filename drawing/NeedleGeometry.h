// Needle geometry: the angle tables and the tips of the two needles.
//
// A needle position p (0 at rest, 1 at full scale) stands for the angle
// 135 - 90p degrees; the tables hold its sine and cosine at 16 entries a
// degree, so no trigonometry runs per frame. Both needles are 80 pixels long;
// the left one turns about (74, 95), the right one about (224, 95), in a
// 300 by 100 frame with y growing downward.
#pragma once

#include <cstdint>

constexpr int32_t NEEDLE_TABLE_SIZE = 1441;  // indices 0 (135 degrees) to 1440 (45 degrees)
constexpr int32_t LEFT_PIVOT_X = 74;
constexpr int32_t RIGHT_PIVOT_X = 224;
constexpr int32_t PIVOT_Y = 95;

// Sine and cosine of entry i's angle A0 - i * 0.0625 * r radians, with r the
// float of 0.017452778 (degrees to radians with pi as 3.1415) and A0 the float
// of 2.356125. Add-on-wide; written by fill_needle_tables() when the first
// VUView is constructed, before any frame is drawn, and only read afterwards
// (by DrawVU on the window's and the audio thread).
extern float sin_tab[NEEDLE_TABLE_SIZE];
extern float cos_tab[NEEDLE_TABLE_SIZE];

// Fills both tables; the first call does the work, later calls (a view built
// again after a new Init) return at once and leave the tables untouched.
void fill_needle_tables();

// trunc(1440 * p), formed without rounding p's product first. Positions
// outside 0..1 (and NaN) give the nearest end of the table.
int32_t needle_index(float position);

struct NeedleTip {
    int32_t x;
    int32_t y;
    bool operator==(const NeedleTip&) const = default;
};

// The tip of each needle for a table index (0..1440); the tables must be filled.
// Left x is trunc(74.5 + 80 cos), the pixel nearest to 74 + 80 cos; right x is
// trunc(224 + 80 cos); y is trunc(95 - 80 sin), each sum taken as a float.
NeedleTip left_needle_tip(int32_t index);
NeedleTip right_needle_tip(int32_t index);
