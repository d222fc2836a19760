// BRegion: a set of pixels held as rectangles that never overlap, and views
// that draw only inside one.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "interface/Bitmap.h"
#include "interface/Region.h"
#include "interface/View.h"

namespace {

constexpr int kSide = 40;

// How many of the region's rectangles hold each pixel of a kSide square.
std::vector<int> coverage(const BRegion& region) {
    std::vector<int> count(kSide * kSide, 0);
    for (int32 i = 0; i < region.CountRects(); ++i) {
        const clipping_rect r = region.RectAtInt(i);
        for (int y = std::max(0, r.top); y <= std::min(kSide - 1, r.bottom); ++y) {
            for (int x = std::max(0, r.left); x <= std::min(kSide - 1, r.right); ++x) {
                ++count[y * kSide + x];
            }
        }
    }
    return count;
}

TEST(RegionTest, OverlappingRectanglesAreHeldOnceEachPixel) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(-5, kSide + 4);
    for (int round = 0; round < 50; ++round) {
        BRegion region;
        std::vector<int> wanted(kSide * kSide, 0);
        for (int n = 0; n < 12; ++n) {
            int x0 = coordinate(random), x1 = coordinate(random);
            int y0 = coordinate(random), y1 = coordinate(random);
            const BRect rect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1),
                             std::max(y0, y1));
            region.Include(rect);
            for (int y = 0; y < kSide; ++y) {
                for (int x = 0; x < kSide; ++x) {
                    wanted[y * kSide + x] |= rect.Contains(BPoint(x, y)) ? 1 : 0;
                }
            }
        }
        region.IntersectWith(BRect(0, 0, kSide - 1, kSide - 1));
        ASSERT_EQ(coverage(region), wanted) << "round " << round;
        int64 area = 0;
        for (int held : wanted) {
            area += held;
        }
        EXPECT_EQ(region.Area(), area);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                ASSERT_EQ(region.Contains(x, y), wanted[y * kSide + x] == 1) << x << "," << y;
            }
        }
    }
}

TEST(RegionTest, FrameAndEmptiness) {
    BRegion region;
    EXPECT_FALSE(region.Frame().IsValid());
    region.Include(BRect(10, 10, 19, 19));
    region.Include(BRect(30, 5, 31, 6));
    region.Include(BRect(12, 12, 14, 14));  // inside: nothing new
    EXPECT_EQ(region.CountRects(), 2);
    EXPECT_EQ(region.Frame(), BRect(10, 5, 31, 19));
    EXPECT_TRUE(region.Intersects(BRect(31, 6, 40, 40)));
    EXPECT_FALSE(region.Intersects(BRect(20, 0, 29, 40)));
    region.MakeEmpty();
    EXPECT_EQ(region.CountRects(), 0);
    EXPECT_FALSE(region.Frame().IsValid());
    region.Include(BRect());  // invalid: nothing
    EXPECT_EQ(region.CountRects(), 0);
}

// A view with a clipping region mixes a half-transparent image over each
// pixel of the region exactly once (a second mix would darken it further)
// and leaves every other pixel alone.
TEST(RegionTest, AViewDrawsOnlyInsideItsClippingRegionAndOnceEachPixel) {
    BBitmap frame(BRect(0, 0, kSide - 1, kSide - 1), B_RGB32, true);
    BBitmap half(BRect(0, 0, kSide - 1, kSide - 1), B_RGBA32);
    auto* bits = static_cast<uint32*>(frame.Bits());
    auto* cover = static_cast<uint32*>(half.Bits());
    std::fill(bits, bits + kSide * kSide, 0xffffffffu);
    std::fill(cover, cover + kSide * kSide, 0x80000000u);  // black at alpha 128

    auto* view = new BView(BRect(0, 0, kSide - 1, kSide - 1), "v", B_FOLLOW_ALL, B_WILL_DRAW);
    frame.AddChild(view);
    BRegion region;
    region.Include(BRect(2, 2, 20, 20));
    region.Include(BRect(10, 10, 30, 30));
    region.Include(BRect(35, 0, 39, 3));
    ASSERT_TRUE(frame.Lock());
    view->ConstrainClippingRegion(&region);
    view->SetDrawingMode(B_OP_ALPHA);
    view->DrawBitmap(&half, BPoint(0, 0));
    view->ConstrainClippingRegion(nullptr);
    frame.Unlock();

    const uint32 once = bits[2 * kSide + 2];
    EXPECT_NE(once & 0xffffff, 0xffffffu);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const uint32 want = region.Contains(x, y) ? once : 0xffffffffu;
            ASSERT_EQ(bits[y * kSide + x] & 0xffffff, want & 0xffffff) << x << "," << y;
        }
    }
}

}  // namespace
