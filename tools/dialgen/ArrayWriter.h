// Writes one of the meter's built-in images as the C++ source of the byte array that the
// meter links in; the build makes both arrays this way from the PNG files (dialarrays).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dialgen {

// The whole source text of `const unsigned char <name>[90000]`, declared in
// drawing/DialImages.h, from 300 x 100 pixels of red, green, blue bytes. `origin` names
// the file the bytes came from, for the source's opening comment.
std::string ArraySource(const std::string& name, const std::vector<uint8_t>& bytes,
                        const std::string& origin);

}  // namespace dialgen
