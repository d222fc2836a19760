// The dial face: white with one scale per half, grey up to about 76 degrees and red
// beyond, ending in caps that the needle's end positions point at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tests/artwork/DialProbe.h"

namespace artwork {
namespace {

enum class Ink { kWhite, kGrey, kRed };

Ink Classify(Pixel p) {
    if (p.white()) {
        return Ink::kWhite;
    }
    return p.r - p.g > 60 ? Ink::kRed : Ink::kGrey;
}

// The pixel at a given angle (degrees, counter-clockwise from rightward) and radius from
// the left pivot's axis.
Pixel Polar(double degrees, double radius) {
    const double a = degrees * std::numbers::pi / 180;
    const int x = static_cast<int>(std::floor(74.0 + radius * std::cos(a)));
    const int y = static_cast<int>(std::floor(95.5 - radius * std::sin(a)));
    return At(ScaleBits, x, y);
}

TEST(ScaleBits, RightHalfIsTheLeftHalfMovedBy150Pixels) {
    for (int y = 0; y < kDialImageHeight; ++y) {
        for (int x = 0; x < 150; ++x) {
            ASSERT_EQ(At(ScaleBits, x, y), At(ScaleBits, x + 150, y)) << x << "," << y;
        }
    }
}

TEST(ScaleBits, FaceHoldsOnlyTheScaleInTheExpectedBox) {
    int left = 300, right = -1, top = 100, bottom = -1;
    for (int y = 0; y < kDialImageHeight; ++y) {
        for (int x = 0; x < 150; ++x) {
            const Pixel p = At(ScaleBits, x, y);
            // White, grey and red all have green equal to blue, and so has every mix of them.
            ASSERT_EQ(p.g, p.b) << x << "," << y;
            ASSERT_GE(p.r, p.g) << x << "," << y;
            if (!p.white()) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    }
    EXPECT_NEAR(left, 13, 2);
    EXPECT_NEAR(right, 138, 2);
    EXPECT_NEAR(top, 11, 2);
    EXPECT_NEAR(bottom, 46, 2);
}

TEST(ScaleBits, StrokeIsGreyThenRedAndEndsNear136And42Degrees) {
    struct Probe {
        double degrees, radius;
        Ink ink;
    };
    const Probe probes[] = {
        {139, 78.5, Ink::kWhite},  // before the left end
        {133, 78.5, Ink::kGrey},  {112, 78.5, Ink::kGrey}, {90, 78.5, Ink::kGrey},
        {78, 78.5, Ink::kGrey},   {74, 78.5, Ink::kRed},   {60, 78.5, Ink::kRed},
        {45, 78.5, Ink::kRed},    {39, 78.5, Ink::kWhite},  // past the right end
        {100, 73, Ink::kWhite},   {100, 84, Ink::kWhite},   // inside and outside the stroke
        {112, 75.5, Ink::kGrey},  {112, 81.5, Ink::kGrey},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(Classify(Polar(p.degrees, p.radius)), p.ink)
            << p.degrees << " degrees, radius " << p.radius;
    }
}

TEST(ScaleBits, TicksReachPastTheStrokeAtTheirAngles) {
    for (double degrees : {120.0, 105.0, 94.0, 84.0, 74.0, 64.0, 55.0}) {
        const double a = degrees * std::numbers::pi / 180;
        bool inside = false, outside = false;
        for (double dx : {-0.5, 0.0, 0.5}) {
            const double x = 74.0 + dx, y = 95.5;
            auto probe = [&](double radius) {
                return !At(ScaleBits, static_cast<int>(x + radius * std::cos(a)),
                           static_cast<int>(y - radius * std::sin(a)))
                            .white();
            };
            inside |= probe(73.0);
            outside |= probe(84.0);
        }
        EXPECT_TRUE(inside && outside) << degrees;
        // Halfway between ticks the stroke shows nothing past its edge.
        EXPECT_TRUE(Polar(degrees + 4.5, 84).white()) << degrees;
    }
}

TEST(ScaleBits, NeedleAtRestPointsAtTheLeftEndCap) {
    // Along the needle at 135 degrees, the cap reaches beyond both edges of the stroke.
    const double a = 135 * std::numbers::pi / 180;
    for (double radius : {72.0, 84.0}) {
        const int x = static_cast<int>(74.0 + radius * std::cos(a));
        const int y = static_cast<int>(95.5 - radius * std::sin(a));
        EXPECT_TRUE(InkNear(ScaleBits, x, y)) << radius;
    }
}

TEST(ScaleBits, NeedleAtFullScaleEndsInTheRedZoneNearItsEnd) {
    const Point tip = TipsAt(kLastIndex).left;
    EXPECT_EQ(Classify(At(ScaleBits, tip.x, tip.y)), Ink::kRed);
    // A few degrees further on, the scale has ended.
    EXPECT_EQ(Classify(Polar(39, 80)), Ink::kWhite);
}

}  // namespace
}  // namespace artwork
