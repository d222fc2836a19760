// The built-in dials of the standard meter types: each type's scale
// (engine/MeterScale.h) laid out as the dial painter takes it
// (drawing/DialPainter.h), positions from the one function that also moves
// the needle.
//
// Threads: any; the faces are built once, on first use, under a once flag.
#pragma once

#include "drawing/DialPainter.h"
#include "engine/MeterType.h"

// The dial of a standard type (not Classic).
const DialFace& standard_dial_face(MeterType type);

// Paints the type's dial over the whole canvas.
void paint_standard_dial(MeterType type, const DialCanvas& canvas);
// The same on a face of another colour (a video's alpha is matted from the
// dial on white and on black).
void paint_standard_dial_on(MeterType type, DialRgb face, const DialCanvas& canvas);
