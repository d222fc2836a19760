#include "drawing/ScaledNeedle.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "drawing/NeedleGeometry.h"
#include "interface/GraphicsDefs.h"

namespace {

constexpr double NEEDLE_LENGTH = 80;
// A pixel covered by less than this is left as it is.
constexpr float LEAST_COVERAGE = 1.0f / 256;

// ∫ clamp(u, 0, 1) du from 0: the area under the unit ramp (0 up to 0,
// u² / 2 up to 1, u - 1/2 beyond), without a branch.
inline float ramp_area(float u) {
    const float t = std::clamp(u, 0.0f, 1.0f);
    return t * t * 0.5f + std::max(u - 1.0f, 0.0f);
}

// One row of the needle at the frame's scale: its centre runs from c0 at the
// top of the covered part of the row to c1 at its bottom, `half` pixels
// either side of it across the row, over the share `rows` of the row's
// height.
struct RowSpan {
    double c0, c1, half, rows;

    int32_t Left() const { return int32_t(std::floor(std::min(c0, c1) - half)); }
    int32_t Right() const { return int32_t(std::ceil(std::max(c0, c1) + half)) - 1; }
};

// The share of each pixel of a row the needle covers: the width of its span
// inside [x, x + 1), averaged over the covered part of the row (the centre
// moves linearly, so the mean is a difference of ramp areas over the
// centre's travel), times that part's height.
class RowCoverage {
public:
    explicit RowCoverage(const RowSpan& span)
        : fC0(float(span.c0)),
          fC1(float(span.c1)),
          fHalf(float(span.half)),
          fRows(float(span.rows)),
          fStill(std::abs(span.c1 - span.c0) < 1e-4),
          fOverTravel(fStill ? 0.0f : float(span.rows / (span.c1 - span.c0))) {}

    float operator()(int32_t x) const {
        const float a = fC0 - float(x), b = fC1 - float(x);
        if (fStill) {
            const float c = (a + b) * 0.5f;
            return (std::clamp(c + fHalf, 0.0f, 1.0f) - std::clamp(c - fHalf, 0.0f, 1.0f)) * fRows;
        }
        return (ramp_area(b + fHalf) - ramp_area(a + fHalf) - ramp_area(b - fHalf) +
                ramp_area(a - fHalf)) *
               fOverTravel;
    }

private:
    float fC0, fC1, fHalf, fRows;
    bool fStill;
    float fOverTravel;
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
        // Pixels the span covers across all of the row's height.
        const double low = std::min(span.c0, span.c1), high = std::max(span.c0, span.c1);
        const int32_t full_from = int32_t(std::ceil(high - span.half));
        const int32_t full_to = int32_t(std::floor(low + span.half)) - 1;
        uint32_t* row = pixels + ptrdiff_t(y) * width;
        const uint32_t* cover_row = cover ? cover + ptrdiff_t(y) * width : nullptr;
        // The colour as it is for this row: a change shows from the next.
        const uint8_t red = read(0), green = read(1), blue = read(2);
        const RowCoverage coverage(span);
        const float whole = float(span.rows);
        for (int32_t x = left; x <= right; ++x) {
            if (cover_row && cover_row[x] != B_TRANSPARENT_MAGIC_RGBA32) {
                continue;  // under the cover: the cover's own pixel already
            }
            const float covered = x >= full_from && x <= full_to ? whole : coverage(x);
            if (covered < LEAST_COVERAGE) {
                continue;
            }
            const float weight = 1.0f - std::min(1.0f, covered);
            const uint32_t old = row[x];
            row[x] = uint32_t{mix(uint8_t(old), blue, weight)} |
                     uint32_t{mix(uint8_t(old >> 8), green, weight)} << 8 |
                     uint32_t{mix(uint8_t(old >> 16), red, weight)} << 16 | (old & 0xff000000u);
        }
    }
}

void scaled_needle_bands(int32_t width, int32_t height, float scale, int32_t pivot_x, int32_t index,
                         int32_t band_rows, clipping_rect* bands, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        bands[k] = {0, 0, -1, -1};
    }
    const ScaledLine line(scale, pivot_x, index, height);
    // The centre moves linearly down the needle, so a band's pixels lie
    // between the columns its first and last rows reach: the rows' own
    // spans, united, without walking them.
    for (int32_t first = line.First() - line.First() % band_rows; first <= line.Last();
         first += band_rows) {
        const int32_t k = first / band_rows;
        if (k >= count) {
            break;
        }
        int32_t top = std::max(first, line.First());
        int32_t bottom = std::min(first + band_rows - 1, line.Last());
        // Rows the needle only grazes (no height of it) are not its.
        while (top <= bottom && line.Row(top).rows <= 0) {
            ++top;
        }
        while (bottom >= top && line.Row(bottom).rows <= 0) {
            --bottom;
        }
        if (top > bottom) {
            continue;
        }
        const RowSpan upper = line.Row(top);
        const RowSpan lower = line.Row(bottom);
        const int32_t left = std::max(0, std::min(upper.Left(), lower.Left()));
        const int32_t right = std::min(width - 1, std::max(upper.Right(), lower.Right()));
        if (left <= right) {
            bands[k] = {left, top, right, bottom};
        }
    }
}
