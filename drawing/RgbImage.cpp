#include "drawing/RgbImage.h"

#include <algorithm>
#include <cmath>

namespace dial_art {

namespace {

constexpr int kSamplesAtOne = 8;
constexpr int kFewestSamples = 3;

uint8_t ToByte(double v, double ceiling) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, ceiling)));
}

}  // namespace

void RgbImage::set(int x, int y, Rgb c, double ceiling) {
    uint8_t* p = at(x, y);
    p[0] = ToByte(c.r, ceiling);
    p[1] = ToByte(c.g, ceiling);
    p[2] = ToByte(c.b, ceiling);
}

Sampling::Sampling(double scale_)
    : scale(scale_),
      samples_per_axis(
          scale_ == 1 ? kSamplesAtOne
                      : std::max(kFewestSamples, int(std::ceil(kSamplesAtOne / scale_ - 1e-9)))) {}

int ScaledWidth(double scale) {
    return int(std::lround(kWidth * scale));
}

int ScaledHeight(double scale) {
    return int(std::lround(kHeight * scale));
}

}  // namespace dial_art
