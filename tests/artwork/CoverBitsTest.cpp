// The cover: a plate with two see-through (pure white) windows, each with a hump that
// hides its needle's pivot. No other pixel may be pure white, or it would turn
// see-through too.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/artwork/DialProbe.h"

namespace artwork {
namespace {

struct Window {
    int left, right;            // pixel columns, inclusive
    int hump_left, hump_right;  // the hump's span in the window's bottom row
};
constexpr Window kWindows[] = {{8, 145, 47, 109}, {158, 293, 194, 256}};
constexpr int kTop = 7, kBottom = 83, kRadius = 10;

bool InWindowBox(int x, int y) {
    return std::any_of(std::begin(kWindows), std::end(kWindows), [&](const Window& w) {
        return x >= w.left && x <= w.right && y >= kTop && y <= kBottom;
    });
}

TEST(CoverBits, NothingOutsideTheWindowsIsPureWhite) {
    for (int y = 0; y < kDialImageHeight; ++y) {
        for (int x = 0; x < kDialImageWidth; ++x) {
            if (!InWindowBox(x, y)) {
                ASSERT_FALSE(At(CoverBits, x, y).white()) << x << "," << y;
            }
        }
    }
}

TEST(CoverBits, WindowsArePureWhiteAwayFromTheirEdges) {
    for (const Window& w : kWindows) {
        for (int y = kTop + 1; y <= kBottom - 1; ++y) {
            for (int x = w.left + 1; x <= w.right - 1; ++x) {
                // Leave out the rounded corners and the hump's neighbourhood.
                const int cx = std::clamp(x, w.left + kRadius, w.right - kRadius);
                const int cy = std::clamp(y, kTop + kRadius, kBottom - kRadius);
                const bool corner =
                    (x - cx) * (x - cx) + (y - cy) * (y - cy) > (kRadius - 2) * (kRadius - 2);
                const bool hump = y >= 68 && x >= w.hump_left - 3 && x <= w.hump_right + 3;
                if (!corner && !hump) {
                    ASSERT_TRUE(At(CoverBits, x, y).white()) << x << "," << y;
                }
            }
        }
        // The corners are rounded: the box's corner pixels are plate.
        for (Point p : {Point{w.left, kTop}, Point{w.right, kTop}, Point{w.left, kBottom},
                        Point{w.right, kBottom}}) {
            EXPECT_FALSE(At(CoverBits, p.x, p.y).white()) << p.x << "," << p.y;
        }
    }
}

TEST(CoverBits, CurvedEdgesBlendIntoNearWhiteButStayOpaque) {
    auto blended = [](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const Pixel p = At(CoverBits, x, y);
                n += !p.white() && std::min({p.r, p.g, p.b}) >= 200;
            }
        }
        return n;
    };
    for (const Window& w : kWindows) {
        EXPECT_GE(blended(w.left, w.left + kRadius, kTop, kTop + kRadius), 3);  // top left corner
        EXPECT_GE(blended(w.right - kRadius, w.right, kTop, kTop + kRadius), 3);
        EXPECT_GE(blended(w.hump_left, w.hump_right, 68, kBottom), 10);  // the hump's outline
    }
}

TEST(CoverBits, HumpsRiseIntoTheWindowBottoms) {
    for (const Window& w : kWindows) {
        const int centre = (w.hump_left + w.hump_right) / 2;
        // Plate across the hump's span at the window's bottom row and at its top (row 70).
        for (int x = w.hump_left + 1; x <= w.hump_right - 1; ++x) {
            EXPECT_FALSE(At(CoverBits, x, kBottom).white()) << x;
        }
        for (int x = centre - 5; x <= centre + 5; ++x) {
            EXPECT_FALSE(At(CoverBits, x, 70).white()) << x;
        }
        // Window on both sides of the hump, and above its top.
        EXPECT_TRUE(At(CoverBits, w.hump_left - 3, kBottom - 1).white());
        EXPECT_TRUE(At(CoverBits, w.hump_right + 3, kBottom - 1).white());
        EXPECT_TRUE(At(CoverBits, centre, 68).white());
    }
}

TEST(CoverBits, PlateIsMidGreyMetalWithinItsShadeRange) {
    std::vector<int> shades;
    for (int y = 0; y < kDialImageHeight; ++y) {
        for (int x = 0; x < kDialImageWidth; ++x) {
            const Pixel p = At(CoverBits, x, y);
            if (!p.white()) {
                ASSERT_GE(std::min({p.r, p.g, p.b}), 84) << x << "," << y;
                ASSERT_LE(std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}), 4)
                    << x << "," << y;
                shades.push_back(p.g);
            }
        }
    }
    std::nth_element(shades.begin(), shades.begin() + shades.size() / 2, shades.end());
    EXPECT_NEAR(shades[shades.size() / 2], 160, 15);
}

}  // namespace
}  // namespace artwork
