// 8-bit RGB PNG files: the form the meter's built-in images are kept in. Each pixel's
// three bytes are stored exactly, red, green, blue, so that a file read back gives the
// bytes that were written. Files of any other kind (palette, grey, alpha, 16 bits a
// channel) are refused rather than converted, since a conversion could change bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dialgen {

struct RgbPixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;  // width * height * 3, top row first
};

// Writes the pixels; on failure returns false and says why in *error.
bool WriteRgbPng(const RgbPixels& pixels, const std::string& path, std::string* error);

// Reads an 8-bit RGB PNG; on failure (no such file, not a PNG, another kind of PNG)
// returns false and says why in *error.
bool ReadRgbPng(const std::string& path, RgbPixels* pixels, std::string* error);

}  // namespace dialgen
