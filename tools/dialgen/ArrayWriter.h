// Writes an image as the C++ source of a byte array that the meter links in.
#pragma once

#include <string>

#include "tools/dialgen/RgbImage.h"

namespace dialgen {

// The whole source text of `const unsigned char <name>[90000]`, declared in
// drawing/DialImages.h.
std::string ArraySource(const std::string& name, const RgbImage& image);

}  // namespace dialgen
