// The meter's two built-in images, painted from the geometry in DialGeometry.h.
#pragma once

#include "tools/dialgen/RgbImage.h"

namespace dialgen {

// The dial face: pure white with one scale arc in each half.
RgbImage PaintScale();

// The brushed-metal cover with two pure white windows, each with a hump over its pivot.
RgbImage PaintCover();

}  // namespace dialgen
