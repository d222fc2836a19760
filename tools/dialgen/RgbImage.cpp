#include "tools/dialgen/RgbImage.h"

#include <algorithm>
#include <cmath>

namespace dialgen {

namespace {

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

Rgb Supersample(int x, int y, const std::function<Rgb(double, double)>& sample) {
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
