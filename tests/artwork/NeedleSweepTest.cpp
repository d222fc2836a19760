// The needles as the meter draws them, against both images: every tip of the sweep ends
// on the scale and shows through its window, and the pivot end stays hidden.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/artwork/DialProbe.h"

namespace artwork {
namespace {

TEST(NeedleSweep, TipsMatchTheMeterAtSamplePositions) {
    struct Case {
        float position;
        Point left, right;
    };
    const Case cases[] = {
        {0.0f, {17, 38}, {167, 38}},   {0.25f, {43, 21}, {193, 21}}, {0.5f, {74, 15}, {224, 15}},
        {0.75f, {105, 21}, {254, 21}}, {1.0f, {131, 38}, {280, 38}},
    };
    for (const Case& c : cases) {
        const Tips tips = TipsAt(static_cast<int>(1440 * c.position));
        EXPECT_EQ(tips.left, c.left) << c.position;
        EXPECT_EQ(tips.right, c.right) << c.position;
    }
}

TEST(NeedleSweep, EveryTipEndsOnTheScaleInsideItsWindow) {
    for (int i = 0; i <= kLastIndex; ++i) {
        const Tips tips = TipsAt(i);
        for (Point tip : {tips.left, tips.right}) {
            ASSERT_TRUE(InkNear(ScaleBits, tip.x, tip.y))
                << "index " << i << " tip " << tip.x << "," << tip.y;
            ASSERT_TRUE(At(CoverBits, tip.x, tip.y).white())
                << "index " << i << " tip " << tip.x << "," << tip.y;
        }
    }
}

TEST(NeedleSweep, CoverHidesThePivotEndOfEveryNeedle) {
    for (int i = 0; i <= kLastIndex; i += 8) {
        const Tips tips = TipsAt(i);
        for (int n = 0; n < 2; ++n) {
            const Point pivot = kPivots[n];
            const Point tip = n == 0 ? tips.left : tips.right;
            const double len = std::hypot(tip.x - pivot.x, tip.y - pivot.y);
            // The needle's first 12 pixels, both of the columns the two-pixel line covers.
            for (int d = 0; d <= 12; ++d) {
                const double x = pivot.x + d * (tip.x - pivot.x) / len;
                const int y = static_cast<int>(std::lround(pivot.y + d * (tip.y - pivot.y) / len));
                for (int column :
                     {static_cast<int>(std::floor(x)) - 1, static_cast<int>(std::floor(x)),
                      static_cast<int>(std::floor(x)) + 1}) {
                    ASSERT_FALSE(At(CoverBits, column, y).white())
                        << "index " << i << " needle " << n << " at " << column << "," << y;
                }
            }
        }
    }
}

}  // namespace
}  // namespace artwork
