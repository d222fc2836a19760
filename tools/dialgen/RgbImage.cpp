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

}  // namespace dialgen
