// The meter's built-in dial images, linked in as raw pixels: 300 by 100 pixels each, top
// row first, each row left to right, 3 bytes a pixel (red, green, blue), no gaps between
// rows, so pixel (x, y) starts at byte 3 * (300 * y + x).
//
// ScaleBits is the dial face under the needles: white with one scale arc in each half.
// CoverBits is the cover over them: a metal plate with two pure white windows, which the
// meter turns see-through; no other pixel of the cover is pure white.
//
// Both are painted by tools/dialgen and kept there as PNG files (ScaleBits.png,
// CoverBits.png); the build makes the arrays from them.
#pragma once

inline constexpr int kDialImageWidth = 300;
inline constexpr int kDialImageHeight = 100;
inline constexpr int kDialImageBytes = kDialImageWidth * kDialImageHeight * 3;

extern const unsigned char ScaleBits[kDialImageBytes];
extern const unsigned char CoverBits[kDialImageBytes];
