// An image of packed red, green, blue bytes, top row first: the layout of the meter's
// built-in images. At scale 1 it is 300 by 100 pixels; painted at a scale S, 300 S by
// 100 S.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "drawing/DialGeometry.h"

namespace dial_art {

struct Rgb {
    double r = 255, g = 255, b = 255;
};

class RgbImage {
public:
    RgbImage() : RgbImage(kWidth, kHeight) {}
    RgbImage(int width, int height)
        : width_(width), height_(height), bytes_(size_t(width) * size_t(height) * 3, 255) {}

    int width() const { return width_; }
    int height() const { return height_; }
    uint8_t* at(int x, int y) { return &bytes_[3 * (size_t(width_) * size_t(y) + size_t(x))]; }
    const uint8_t* at(int x, int y) const {
        return &bytes_[3 * (size_t(width_) * size_t(y) + size_t(x))];
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    // Rounds each channel to the nearest byte, clamped to 0..ceiling.
    void set(int x, int y, Rgb c, double ceiling = 255);

private:
    int width_;
    int height_;
    std::vector<uint8_t> bytes_;
};

// How the pixels of an image painted at `scale` sample the artwork: pixel (x, y) covers
// [x, x + 1) x [y, y + 1) of the image, which is [x / scale, (x + 1) / scale) and so on
// in frame coordinates, split into samples_per_axis^2 evenly spread points. At scale 1
// each pixel takes 8 x 8 samples, the built-in images' own; at larger scales fewer, so
// that a frame pixel's worth of artwork is sampled about as densely (never fewer than
// 3 x 3 a pixel).
struct Sampling {
    explicit Sampling(double scale);
    double scale;
    int samples_per_axis;
};

// The artwork's size at `scale`: 300 scale by 100 scale pixels, rounded.
int ScaledWidth(double scale);
int ScaledHeight(double scale);

// Calls sample(sx, sy) at the sampling's points inside pixel (x, y), in frame
// coordinates, and returns the mean colour. A template so that the painters, which
// carry whole textures, are called in place and never copied.
template <typename Sample>
Rgb Supersample(int x, int y, const Sampling& sampling, const Sample& sample) {
    Rgb sum{0, 0, 0};
    const int n = sampling.samples_per_axis;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            double sx = x + (i + 0.5) / n;
            double sy = y + (j + 0.5) / n;
            if (sampling.scale != 1) {
                sx /= sampling.scale;
                sy /= sampling.scale;
            }
            const Rgb c = sample(sx, sy);
            sum.r += c.r;
            sum.g += c.g;
            sum.b += c.b;
        }
    }
    const double count = double(n) * n;
    return {sum.r / count, sum.g / count, sum.b / count};
}

}  // namespace dial_art
