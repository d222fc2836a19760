// The printed scales of the standard meter types: what each type reads (in
// its own unit), where each reading lies on the arc, and the marks, figures
// and zones printed there. One source for the needle and the dial: the
// needle's position for a reading and the dial's mark for that reading come
// from position_of_reading alone, so they cannot disagree.
//
// A level here is in dB relative to the reference sine (0 dB: a steady sine
// at the reference level, which reads the type's alignment mark). A position
// is the needle's: 0 at rest on the left, 1 at full scale on the right.
//
// Readings, from the standards (README, "Meter types", cites each):
//   VU:         VU = level; 0 VU at 70.8 % of the arc, p = 10^((VU - 3) / 20)
//   PPM DIN:    dB = level - 9 (the DIN scale's 0 dB is 9 dB above alignment)
//   PPM Nordic: dB = level (TEST is 0 dB)
//   PPM BBC:    mark = 4 + level / 4, and 6 dB from mark 1 to mark 2
//   PPM EBU:    dB = level (TEST is 0 dB)
//
// Threads: constant tables and plain functions; any thread.
#pragma once

#include <cstdint>
#include <span>

#include "engine/MeterType.h"

struct ScaleMark {
    float reading;      // in the scale's unit
    const char* label;  // the figure printed beside it; null for a tick alone
};

// A reading and where it lies, for the piecewise linear scales.
struct ScalePoint {
    float reading;
    float position;
};

struct MeterScale {
    const char* unit;    // what a reading is counted in: "VU", "dB" or "" (marks)
    const char* legend;  // printed on the dial
    float alignment;     // what the reference sine reads
    float red_from;      // the red zone, in readings
    float red_to;
    std::span<const ScaleMark> marks;
    // VU only: the instrument's second scale, percent of the 0 VU voltage;
    // the marks' readings are in VU (20 log10 of the percent / 100).
    std::span<const ScaleMark> percent_marks;
    // The scale's shape for the PPMs, readings rising; empty for VU.
    std::span<const ScalePoint> shape;
};

// The scale of a standard type (not Classic).
const MeterScale& meter_scale(MeterType type);

float reading_of_level(MeterType type, float level_db);
float level_of_reading(MeterType type, float reading);
// Where a reading lies, clamped to 0..1; -infinity (silence) is 0.
float position_of_reading(MeterType type, float reading);
// The reading at a position, 0..1 (the inverse of position_of_reading).
float reading_of_position(MeterType type, float position);
// A detector's output (the signal's value as a ratio to that of the
// reference sine, so 1 reads the alignment mark) as a needle position.
float position_of_ratio(MeterType type, float ratio);
// The same ratio as a reading.
float reading_of_ratio(MeterType type, float ratio);
