#include "drawing/FrameDamage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "drawing/ScaledNeedle.h"

namespace {

const int32_t PIVOT_X[2] = {LEFT_PIVOT_X, RIGHT_PIVOT_X};
constexpr clipping_rect NO_PIXELS = {0, 0, -1, -1};

void clear(NeedleBands* bands) {
    for (clipping_rect& band : bands->band) {
        band = NO_PIXELS;
    }
}

// A steep line moves its cursor one row a step (k steps from the pivot row
// at step k) and by the slope m a column now and then: after step k the
// cursor is round((k + 1) m) columns from where it started, so it lies
// between m k - 0.5 and m k + 1.5 columns out, and its neighbour one column
// further out or back (towards the side the line leans to, or for a
// leftward line away from it). A band is bounded from the first and last of
// its rows without walking the line; a hair is added for the rounding of the
// line's float start.
void steep_bands(int32_t x0, int32_t y0, int32_t x1, int32_t y1, NeedleBands* bands) {
    constexpr double HAIR = 1e-6;
    const int32_t dx = x1 - x0;
    const int32_t ady = std::abs(y1 - y0);
    double slope = static_cast<double>(std::abs(dx)) / ady;
    if (dx <= 0 && slope == 1.0) {
        slope = 0.95;  // as the line drawer draws an exact leftward diagonal
    }
    const bool rightward = dx > 0;
    const double start = rightward ? x0 - 1 : x0;
    const int32_t top = std::max(0, std::min(y0, y1));
    const int32_t bottom = std::min(FRAME_HEIGHT - 1, std::max(y0, y1));
    for (int32_t first = top - top % DAMAGE_BAND_ROWS; first <= bottom; first += DAMAGE_BAND_ROWS) {
        const int32_t from = std::max(first, top);
        const int32_t to = std::min(first + DAMAGE_BAND_ROWS - 1, bottom);
        const double near = slope * std::min(std::abs(from - y0), std::abs(to - y0));
        const double far = slope * std::max(std::abs(from - y0), std::abs(to - y0));
        int32_t left, right;
        if (rightward) {
            left = static_cast<int32_t>(std::ceil(start + near - 0.5 - HAIR));
            right = static_cast<int32_t>(std::floor(start + far + 1.5 + HAIR)) + 1;
        } else {
            left = static_cast<int32_t>(std::ceil(start - far - 1.5 - HAIR)) - 1;
            right = static_cast<int32_t>(std::floor(start - near + 0.5 + HAIR));
        }
        bands->band[first / DAMAGE_BAND_ROWS] = {std::max(0, left), from,
                                                 std::min(FRAME_WIDTH - 1, right), to};
    }
}

void walked_bands(int32_t x0, int32_t y0, int32_t x1, int32_t y1, NeedleBands* bands) {
    LineFootprint footprint;
    line_footprint(x0, y0, x1, y1, &footprint);
    for (int32_t y = footprint.top; y <= footprint.bottom; ++y) {
        const int32_t left = std::max<int32_t>(0, footprint.left[y]);
        const int32_t right = std::min<int32_t>(FRAME_WIDTH - 1, footprint.right[y]);
        if (left > right) {
            continue;
        }
        clipping_rect& band = bands->band[y / DAMAGE_BAND_ROWS];
        band = band.IsValid() ? clipping_rect{std::min(band.left, left), std::min(band.top, y),
                                              std::max(band.right, right), std::max(band.bottom, y)}
                              : clipping_rect{left, y, right, y};
    }
}

bool bands_meet(const NeedleBands& a, const NeedleBands& b, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        const clipping_rect& p = a.band[k];
        const clipping_rect& q = b.band[k];
        if (p.IsValid() && q.IsValid() && p.left <= q.right && q.left <= p.right) {
            return true;
        }
    }
    return false;
}

}  // namespace

void needle_bands(int32_t x0, int32_t y0, int32_t x1, int32_t y1, NeedleBands* bands) {
    clear(bands);
    if (y1 != y0 && std::abs(y1 - y0) >= std::abs(x1 - x0)) {
        steep_bands(x0, y0, x1, y1, bands);
    } else {
        walked_bands(x0, y0, x1, y1, bands);
    }
}

void FrameDamage::SetFrame(int32_t width, int32_t height, float scale) {
    fWidth = std::clamp(width, 1, CoverMask::MAX_WIDTH);
    fHeight = std::clamp(height, 1, CoverMask::MAX_HEIGHT);
    fScale = scale;
    fKnown = false;
}

void FrameDamage::Bands(int needle, const NeedleTip& tip, NeedleBands* bands) const {
    if (fScale == 1) {
        needle_bands(PIVOT_X[needle], PIVOT_Y, tip.x, tip.y, bands);
        return;
    }
    clear(bands);
    scaled_needle_bands(fWidth, fHeight, fScale, PIVOT_X[needle], tip.x, DAMAGE_BAND_ROWS,
                        bands->band, BandCount());
}

bool FrameDamage::Plan(const FrameRecipe& next, bool whole, const CoverMask& cover,
                       FrameWork* work) {
    work->fresh.MakeEmpty();
    work->covered.MakeEmpty();
    work->band_count = 0;
    work->whole = false;
    work->needles[0] = work->needles[1] = true;
    fPlanned = next;
    for (int needle = 0; needle < 2; ++needle) {
        if (fKnown && next.tips[needle] == fShown.tips[needle]) {
            fPlannedBands[needle] = fShownBands[needle];
        } else {
            Bands(needle, next.tips[needle], &fPlannedBands[needle]);
        }
    }
    if (!fKnown || whole || next.white_transparent != fShown.white_transparent ||
        next.back_image != fShown.back_image || next.front_image != fShown.front_image) {
        const clipping_rect all = {0, 0, fWidth - 1, fHeight - 1};
        work->fresh.Set(all);
        work->covered.Set(all);
        work->bands[0] = all;
        work->band_count = 1;
        work->whole = true;
        return true;
    }
    if (next == fShown) {
        return false;
    }
    // Only needles or their colour: a colour change redraws both needles
    // where they are; a moved needle is redrawn where it was and where it is.
    const bool recolour = next.needle_red != fShown.needle_red ||
                          next.needle_green != fShown.needle_green ||
                          next.needle_blue != fShown.needle_blue;
    bool redraw[2];
    for (int needle = 0; needle < 2; ++needle) {
        redraw[needle] = recolour || !(next.tips[needle] == fShown.tips[needle]);
    }
    // A needle left alone must lie outside what the other one redoes.
    if (redraw[0] != redraw[1]) {
        const int moved = redraw[0] ? 0 : 1;
        for (const NeedleBands* mine : {&fShownBands[moved], &fPlannedBands[moved]}) {
            for (const NeedleBands* other : {&fShownBands[1 - moved], &fPlannedBands[1 - moved]}) {
                redraw[1 - moved] = redraw[1 - moved] || bands_meet(*mine, *other, BandCount());
            }
        }
    }
    for (int needle = 0; needle < 2; ++needle) {
        work->needles[needle] = redraw[needle];
        if (!redraw[needle]) {
            continue;
        }
        for (int32_t k = 0; k < BandCount(); ++k) {
            const clipping_rect& was = fShownBands[needle].band[k];
            const clipping_rect& is = fPlannedBands[needle].band[k];
            clipping_rect band = was.IsValid() ? was : is;
            if (was.IsValid() && is.IsValid()) {
                band = {std::min(was.left, is.left), std::min(was.top, is.top),
                        std::max(was.right, is.right), std::max(was.bottom, is.bottom)};
            }
            if (!band.IsValid()) {
                continue;
            }
            work->bands[work->band_count++] = band;
            // Hidden pixels keep the foreground's own value whatever lies
            // under it: they need the foreground laid again (over the new
            // needle), not the background, and the screen has them already.
            const clipping_rect showing = cover.Showing(band);
            const clipping_rect changing = cover.Changing(band);
            if (showing.IsValid()) {
                work->fresh.Include(showing);
            }
            if (changing.IsValid()) {
                work->covered.Include(changing);
            }
        }
    }
    return true;
}

void FrameDamage::Composed() {
    fShown = fPlanned;
    fShownBands[0] = fPlannedBands[0];
    fShownBands[1] = fPlannedBands[1];
    fKnown = true;
}
