// BRect: inclusive right and bottom edges, and the set operations views rely on.
#include <gtest/gtest.h>

#include "interface/Rect.h"

namespace {

TEST(RectTest, EdgesAreInclusive) {
    BRect meter(50, 50, 349, 149);
    EXPECT_EQ(meter.Width(), 299);
    EXPECT_EQ(meter.IntegerWidth() + 1, 300);
    EXPECT_TRUE(meter.Contains(BPoint(349, 149)));
    EXPECT_FALSE(meter.Contains(BPoint(349.5f, 149)));
    EXPECT_FALSE(BRect().IsValid());
    EXPECT_TRUE(BRect(3, 3, 3, 3).IsValid());  // one pixel
}

TEST(RectTest, IntersectionAndUnion) {
    struct Case {
        BRect a, b;
        bool intersects;
        BRect both;
    } cases[] = {
        {{0, 0, 9, 9}, {5, 5, 14, 14}, true, {5, 5, 9, 9}},
        {{0, 0, 9, 9}, {9, 9, 20, 20}, true, {9, 9, 9, 9}},  // sharing a corner pixel
        {{0, 0, 9, 9}, {10, 0, 19, 9}, false, {10, 0, 9, 9}},
        {{0, 0, 9, 9}, BRect(), false, {0, 0, -1, -1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.Intersects(c.b), c.intersects);
        EXPECT_EQ(c.a & c.b, c.both);
        EXPECT_EQ((c.a & c.b).IsValid(), c.intersects);
    }
    EXPECT_EQ(BRect(0, 0, 9, 9) | BRect(20, 5, 29, 30), BRect(0, 0, 29, 30));
}

TEST(RectTest, OffsetAndInsetKeepTheSize) {
    BRect r(10, 20, 109, 69);
    EXPECT_EQ(r.OffsetToCopy(0, 0), BRect(0, 0, 99, 49));
    EXPECT_EQ(r.OffsetByCopy(-10, 5), BRect(0, 25, 99, 74));
    EXPECT_EQ(r.InsetByCopy(5, 5), BRect(15, 25, 104, 64));
    EXPECT_EQ(r.InsetByCopy(-1, -1).Width(), r.Width() + 2);
}

}  // namespace
