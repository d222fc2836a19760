// A 300 by 100 image of packed red, green, blue bytes, top row first: the layout of the
// meter's built-in images.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tools/dialgen/DialGeometry.h"

namespace dialgen {

struct Rgb {
    double r = 255, g = 255, b = 255;
};

class RgbImage {
public:
    RgbImage() : bytes_(kBytes, 255) {}

    uint8_t* at(int x, int y) { return &bytes_[3 * (kWidth * y + x)]; }
    const uint8_t* at(int x, int y) const { return &bytes_[3 * (kWidth * y + x)]; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    // Rounds each channel to the nearest byte, clamped to 0..ceiling.
    void set(int x, int y, Rgb c, double ceiling = 255);

private:
    std::vector<uint8_t> bytes_;
};

// The samples a pixel is split into along each axis for anti-aliasing.
inline constexpr int kSamplesPerAxis = 8;

// Calls sample(sx, sy) at kSamplesPerAxis^2 evenly spread points inside pixel (x, y) and
// returns the mean colour. A template so that the painters, which carry whole textures,
// are called in place and never copied.
template <typename Sample>
Rgb Supersample(int x, int y, const Sample& sample) {
    Rgb sum{0, 0, 0};
    for (int j = 0; j < kSamplesPerAxis; ++j) {
        for (int i = 0; i < kSamplesPerAxis; ++i) {
            const Rgb c = sample(x + (i + 0.5) / kSamplesPerAxis, y + (j + 0.5) / kSamplesPerAxis);
            sum.r += c.r;
            sum.g += c.g;
            sum.b += c.b;
        }
    }
    constexpr double n = kSamplesPerAxis * kSamplesPerAxis;
    return {sum.r / n, sum.g / n, sum.b / n};
}

}  // namespace dialgen
