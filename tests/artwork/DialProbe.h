// Pixel probes on the raw built-in images, and the needle tips the meter computes, for
// the artwork tests.
#pragma once

#include <cmath>
#include <cstdint>

#include "drawing/DialImages.h"

namespace artwork {

struct Pixel {
    int r, g, b;
    bool white() const { return r == 255 && g == 255 && b == 255; }
    bool operator==(const Pixel&) const = default;
};

inline Pixel At(const unsigned char* image, int x, int y) {
    const unsigned char* p = image + 3 * (kDialImageWidth * y + x);
    return {p[0], p[1], p[2]};
}

// True if the pixel or one of its eight neighbours is not white.
inline bool InkNear(const unsigned char* image, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (!At(image, x + dx, y + dy).white()) {
                return true;
            }
        }
    }
    return false;
}

struct Point {
    int x, y;
    bool operator==(const Point&) const = default;
};

// The needle tips for angle table index i (0 at rest, 1440 at full scale), rounded as the
// meter rounds them: the angle from pi taken as 3.1415, sine and cosine stored as floats,
// each coordinate's sum converted to float and truncated.
struct Tips {
    Point left, right;
};

inline Tips TipsAt(int i) {
    const float r = 0.017452778f;
    const float a0 = 2.356125f;
    const double angle = static_cast<double>(a0) - i * 0.0625 * static_cast<double>(r);
    const float s = static_cast<float>(std::sin(angle));
    const float c = static_cast<float>(std::cos(angle));
    const int y = static_cast<int>(static_cast<float>(95 - 80 * s));
    return {{static_cast<int>(static_cast<float>(74.5 + 80 * c)), y},
            {static_cast<int>(static_cast<float>(224 + 80 * c)), y}};
}

inline constexpr int kLastIndex = 1440;
inline constexpr Point kPivots[] = {{74, 95}, {224, 95}};

}  // namespace artwork
