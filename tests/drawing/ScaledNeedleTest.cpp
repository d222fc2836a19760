// The needle drawn at the meter's larger scales against the same needle
// stroked by Cairo at that size: the same centre line, S pixels wide. Across
// the needle, row by row, the pixels it touches and its darkest value come
// within 10 % of Cairo's; its bands hold every pixel it draws.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "drawing/NeedleGeometry.h"
#include "drawing/ScaledNeedle.h"

namespace {

constexpr uint32_t WHITE = 0xffffffffu;

// Across the needle's middle (frame rows 40 to 80, clear of both ends): the
// mean count of pixels a row darker than white, and the mean of each row's
// darkest green.
struct Profile {
    double touched = 0;
    double darkest = 0;
};

Profile profile_of(const std::vector<uint32_t>& pixels, int width, float scale) {
    Profile profile;
    int rows = 0;
    for (int y = int(40 * scale); y < int(80 * scale); ++y, ++rows) {
        int touched = 0, darkest = 255;
        for (int x = 0; x < width; ++x) {
            const int green = int(pixels[size_t(y) * width + x] >> 8 & 0xff);
            touched += green < 255;
            darkest = std::min(darkest, green);
        }
        profile.touched += touched;
        profile.darkest += darkest;
    }
    profile.touched /= rows;
    profile.darkest /= rows;
    return profile;
}

std::vector<uint32_t> cairo_needle(float scale, int width, int height, int index) {
    std::vector<uint32_t> pixels(size_t(width) * height, WHITE);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_RGB24, width, height,
        width * 4);
    cairo_t* cr = cairo_create(surface);
    // From the bottom of the pivot's row to the tip, as the meter's line.
    const double cot = cos_tab[index] / sin_tab[index];
    cairo_move_to(cr, scale * (LEFT_PIVOT_X - cot), scale * (PIVOT_Y + 1));
    cairo_line_to(cr, scale * (LEFT_PIVOT_X + 80 * cos_tab[index]),
                  scale * (PIVOT_Y - 80 * sin_tab[index]));
    cairo_set_line_width(cr, scale);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return pixels;
}

TEST(ScaledNeedle, ItsProfileIsCairosForTheSameNeedleAtThatSize) {
    fill_needle_tables();
    for (float scale : {1.5f, 2.0f, 3.0f, 4.0f}) {
        for (int index : {720, 1000, 300, 40}) {
            SCOPED_TRACE("scale " + std::to_string(scale) + ", index " + std::to_string(index));
            const int width = int(300 * scale), height = int(100 * scale);
            std::vector<uint32_t> ours(size_t(width) * height, WHITE);
            uint8_t black[3] = {0, 0, 0};
            scaled_needle(ours.data(), width, height, scale, LEFT_PIVOT_X, index, black);
            const Profile mine = profile_of(ours, width, scale);
            const Profile cairo = profile_of(cairo_needle(scale, width, height, index), width,
                                             scale);
            EXPECT_NEAR(mine.touched, cairo.touched, 0.1 * cairo.touched);
            EXPECT_NEAR(mine.darkest, cairo.darkest, 0.1 * 255);
        }
    }
}

TEST(ScaledNeedle, ItsBandsHoldEveryPixelItDraws) {
    fill_needle_tables();
    for (float scale : {1.25f, 2.0f, 3.75f}) {
        for (int index : {0, 333, 720, 1440}) {
            SCOPED_TRACE("scale " + std::to_string(scale) + ", index " + std::to_string(index));
            const int width = int(300 * scale), height = int(100 * scale);
            std::vector<uint32_t> pixels(size_t(width) * height, WHITE);
            uint8_t black[3] = {0, 0, 0};
            scaled_needle(pixels.data(), width, height, scale, RIGHT_PIVOT_X, index, black);
            constexpr int kRows = 16;
            const int count = (height + kRows - 1) / kRows;
            std::vector<clipping_rect> bands(static_cast<size_t>(count));
            scaled_needle_bands(width, height, scale, RIGHT_PIVOT_X, index, kRows, bands.data(),
                                count);
            int drawn = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    if (pixels[size_t(y) * width + x] == WHITE) {
                        continue;
                    }
                    ++drawn;
                    const clipping_rect& band = bands[size_t(y / kRows)];
                    ASSERT_TRUE(band.IsValid() && x >= band.left && x <= band.right &&
                                y >= band.top && y <= band.bottom)
                        << x << ", " << y;
                }
            }
            EXPECT_GT(drawn, 80 * scale * scale);
        }
    }
}

}  // namespace
