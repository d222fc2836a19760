// The printed dials of the standard meter types, painted at run time at any
// scale: one scale arc in each half of the 300 by 100 frame, centred on that
// half's needle pivot, with its marks, figures, red zone and legend, "L" and
// "R", and a place for the peak lamp.
//
// Every mark is laid along the very line the needle is drawn on for that
// position: from the pivot towards the needle's tip pixel for the position's
// table index (NeedleGeometry.h), so a needle at a mark's position runs
// through the mark. The positions themselves come from the caller (meter/,
// from the type's scale), so the dial and the needle read one mapping.
//
// Threads: plain functions on caller-owned pixels; any thread. They do not
// allocate. fill_needle_tables() must have run.
#pragma once

#include <cstdint>
#include <span>

struct DialRgb {
    uint8_t red, green, blue;
};

// A 4-byte B, G, R, A canvas of 300 * scale by 100 * scale pixels.
struct DialCanvas {
    uint32_t* pixels;
    int32_t width;   // pixels a row
    int32_t height;  // rows
    int32_t stride;  // pixels from one row to the next
    float scale;     // canvas pixels a frame pixel
};

struct DialMark {
    float position;     // 0 (rest) to 1 (full scale)
    const char* label;  // printed beside it; null for a tick alone
};

struct DialFace {
    std::span<const DialMark> marks;
    // A second, inner scale (the VU meter's percent); may be empty.
    std::span<const DialMark> inner_marks;
    float red_from;  // the red zone, in positions; none when red_to <= red_from
    float red_to;
    const char* legend;        // under the scale ("VU", "PPM DIN")
    const char* inner_legend;  // at the inner scale's right end ("%"); may be null
    DialRgb face;
    DialRgb ink;
    DialRgb red;
};

// Paints both halves of the dial over the whole canvas.
void paint_dial_face(const DialFace& face, const DialCanvas& canvas);

// The parts a dial is made of. A figure is laid just inside its tick, clear
// of it by a fixed gap whatever its width and the angle, and where that
// would bring it within the gap of the figure before it (crowded marks at
// the ends of a scale), it steps in along its mark's line until it is
// clear; the figures are condensed as an instrument's are.
enum class DialPart : uint8_t {
    kScaleLine,    // the main scale's arc
    kRedZone,      // its red band
    kTick,         // index: the mark's
    kFigure,       // index: the mark's (marks with a label)
    kInnerLine,    // the inner scale's arc
    kInnerTick,    // index: the inner mark's
    kInnerFigure,  // index: the inner mark's
    kInnerLegend,  // "%"
    kLegend,       // "VU", "PPM DIN"
    kChannel,      // "L" or "R"
};
constexpr int DIAL_PART_COUNT = 10;

// Paints one part of `half` (for a mark, the one at `index`) over the
// canvas, without the ground: what paint_dial_face paints of it.
void paint_dial_part(const DialFace& face, const DialCanvas& canvas, DialPart part, int half,
                     int index = 0);

// The peak lamp of each half: its centre and radius in frame pixels (pixel
// (x, y) covers x..x+1, y..y+1), inside the built-in cover's windows, clear
// of the scales and of the needles' sweep.
struct LampPlace {
    float x;
    float y;
    float radius;
};
constexpr LampPlace PEAK_LAMP_PLACES[2] = {{133.5f, 17.5f, 3.5f}, {283.5f, 17.5f, 3.5f}};

// Paints the lamp of `half` (0 left, 1 right), lit or not, over the canvas.
void paint_peak_lamp(const DialCanvas& canvas, int half, bool lit);

// Whether frame point (x, y) lies on the lamp of `half` (a click on it).
bool on_peak_lamp(int half, float x, float y);

// The unit direction, in frame pixels with y growing downward, from the
// needle's pivot of `half` along its drawn centre line at `position`.
struct DialDirection {
    double x;
    double y;
};
DialDirection needle_direction(int half, float position);
// Where the needles turn, in frame pixels: the centre of their two-pixel
// line at the pivot (74.0 or 224.0, 95.5), the scales' centre. The drawn
// line's centre runs along the direction through (x, NEEDLE_LINE_Y).
constexpr double DIAL_PIVOT_X[2] = {74.0, 224.0};
constexpr double DIAL_PIVOT_Y = 95.5;
constexpr double NEEDLE_LINE_Y = 96.5;
