#include "drawing/ScaledNeedle.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "drawing/NeedleGeometry.h"
#include "interface/GraphicsDefs.h"

namespace {

constexpr double NEEDLE_LENGTH = 80;
// A pixel covered by less than this is left as it is.
constexpr double LEAST_COVERAGE = 1.0 / 256;

// ∫ clamp(u, 0, 1) du from 0: the area under the unit ramp.
double ramp_area(double u) {
    if (u <= 0) {
        return 0;
    }
    if (u >= 1) {
        return u - 0.5;
    }
    return u * u / 2;
}

// One row of the needle at the frame's scale: its centre runs from c0 at the
// top of the covered part of the row to c1 at its bottom, `half` pixels
// either side of it across the row, over the share `rows` of the row's
// height.
struct RowSpan {
    double c0, c1, half, rows;

    int32_t Left() const { return int32_t(std::floor(std::min(c0, c1) - half)); }
    int32_t Right() const { return int32_t(std::ceil(std::max(c0, c1) + half)) - 1; }

    // The share of pixel column x the needle covers: the width of its span
    // inside [x, x + 1), averaged over the covered part of the row (the
    // centre moves linearly), times that part's height.
    double Coverage(int32_t x) const {
        const double a = c0 - x, b = c1 - x;
        double mean;
        if (std::abs(b - a) < 1e-9) {
            const double c = (a + b) / 2;
            mean = std::clamp(c + half, 0.0, 1.0) - std::clamp(c - half, 0.0, 1.0);
        } else {
            mean = (ramp_area(b + half) - ramp_area(a + half) - ramp_area(b - half) +
                    ramp_area(a - half)) /
                   (b - a);
        }
        return mean * rows;
    }
};

// The needle at index about pivot_x, row by row in the frame at `scale`.
class ScaledLine {
public:
    ScaledLine(float scale, int32_t pivot_x, int32_t index, int32_t height) {
        const double s = scale;
        const double sine = sin_tab[index];
        const double cosine = cos_tab[index];
        // x in frame pixels at frame height y: pivot_x + (95 - y) cot.
        fSlope = -cosine / sine;  // dx / dy, in any unit
        fX0 = s * pivot_x - fSlope * s * PIVOT_Y;
        fTop = s * (PIVOT_Y - NEEDLE_LENGTH * sine);
        fBottom = s * (PIVOT_Y + 1);
        fHalf = s / (2 * sine);  // S across the needle is S / sin across a row
        fFirst = std::max(0, int32_t(std::floor(fTop)));
        fLast = std::min(height - 1, int32_t(std::ceil(fBottom)) - 1);
    }

    int32_t First() const { return fFirst; }
    int32_t Last() const { return fLast; }

    RowSpan Row(int32_t y) const {
        const double top = std::max<double>(y, fTop);
        const double bottom = std::min<double>(y + 1, fBottom);
        return {fX0 + fSlope * top, fX0 + fSlope * bottom, fHalf, std::max(0.0, bottom - top)};
    }

private:
    double fSlope, fX0, fTop, fBottom, fHalf;
    int32_t fFirst, fLast;
};

uint8_t mix(uint8_t old_value, uint8_t color, float weight) {
    return static_cast<uint8_t>(color + static_cast<int32_t>(weight * (old_value - color)));
}

}  // namespace

void scaled_needle(uint32_t* pixels, int32_t width, int32_t height, float scale, int32_t pivot_x,
                   int32_t index, uint8_t* live_needle_rgb, const uint32_t* cover) {
    const ScaledLine line(scale, pivot_x, index, height);
    auto read = [live_needle_rgb](int channel) {
        return std::atomic_ref<uint8_t>(live_needle_rgb[channel]).load(std::memory_order_relaxed);
    };
    for (int32_t y = line.First(); y <= line.Last(); ++y) {
        const RowSpan span = line.Row(y);
        if (span.rows <= 0) {
            continue;
        }
        const int32_t left = std::max(0, span.Left());
        const int32_t right = std::min(width - 1, span.Right());
        uint32_t* row = pixels + ptrdiff_t(y) * width;
        const uint32_t* cover_row = cover ? cover + ptrdiff_t(y) * width : nullptr;
        for (int32_t x = left; x <= right; ++x) {
            const double covered = span.Coverage(x);
            if (covered < LEAST_COVERAGE ||
                (cover_row && cover_row[x] != B_TRANSPARENT_MAGIC_RGBA32)) {
                continue;
            }
            const float weight = static_cast<float>(1 - std::min(1.0, covered));
            const uint32_t old = row[x];
            const uint8_t red = read(0), green = read(1), blue = read(2);
            row[x] = uint32_t{mix(uint8_t(old), blue, weight)} |
                     uint32_t{mix(uint8_t(old >> 8), green, weight)} << 8 |
                     uint32_t{mix(uint8_t(old >> 16), red, weight)} << 16 | (old & 0xff000000u);
        }
    }
}

void scaled_needle_bands(int32_t width, int32_t height, float scale, int32_t pivot_x,
                         int32_t index, int32_t band_rows, clipping_rect* bands, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        bands[k] = {0, 0, -1, -1};
    }
    const ScaledLine line(scale, pivot_x, index, height);
    for (int32_t y = line.First(); y <= line.Last(); ++y) {
        const RowSpan span = line.Row(y);
        const int32_t k = y / band_rows;
        if (span.rows <= 0 || k >= count) {
            continue;
        }
        // The columns of every pixel the row may touch: those drawing
        // leaves for covering too little are counted all the same.
        const int32_t left = std::max(0, span.Left());
        const int32_t right = std::min(width - 1, span.Right());
        if (left > right) {
            continue;
        }
        clipping_rect& band = bands[k];
        band = band.IsValid() ? clipping_rect{std::min(band.left, left), std::min(band.top, y),
                                              std::max(band.right, right), std::max(band.bottom, y)}
                              : clipping_rect{left, y, right, y};
    }
}
