// The meter's two built-in images, painted from the geometry in DialGeometry.h at any
// scale: at 1 the 300 by 100 images the meter links in (tools/dialgen keeps them as PNG
// files and the build makes their byte arrays), at a scale S the same artwork drawn
// 300 S by 100 S pixels large, for a meter shown S times larger. Plain computation on
// the calling thread; painting at 4 takes a few tenths of a second.
#pragma once

#include "drawing/RgbImage.h"

namespace dial_art {

// The dial face: pure white with one scale arc in each half.
RgbImage PaintScale(double scale = 1);
// The same scales on a face of another colour, anti-aliased into it: on
// black, the face's marks alone as a layer whose white is see-through would
// leave them over black (for videos with a transparent background).
RgbImage PaintScaleOn(double scale, Rgb face);

// The brushed-metal cover with two pure white windows, each with a hump over its pivot.
RgbImage PaintCover(double scale = 1);

}  // namespace dial_art
