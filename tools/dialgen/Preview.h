// Composed pictures of the meter for looking at the artwork: the dial, needles drawn
// simply, and the cover laid over with its pure white pixels see-through.
#pragma once

#include <string>

#include "drawing/RgbImage.h"

namespace dialgen {

using dial_art::RgbImage;

// One frame with the left needle at position left and the right one at right (0 rest,
// 1 full scale).
RgbImage ComposeFrame(const RgbImage& scale, const RgbImage& cover, double left, double right);

// Writes a PNG of the image enlarged `zoom` times (nearest neighbour). Returns false and
// prints why when the file cannot be written.
bool SavePng(const RgbImage& image, int zoom, const std::string& path);

// Writes the frames stacked top to bottom, zoomed, as one PNG.
bool SaveStackedPng(const std::vector<RgbImage>& frames, int zoom, const std::string& path);

}  // namespace dialgen
