// Needle tips from the angle tables.
#include "drawing/NeedleGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

class NeedleGeometry : public ::testing::Test {
protected:
    void SetUp() override { fill_needle_tables(); }
};

TEST_F(NeedleGeometry, SamplePositionsGiveTheirTips) {
    const struct {
        float position;
        int32_t index;
        NeedleTip left, right;
    } table[] = {
        {0.0f, 0, {17, 38}, {167, 38}},     {0.25f, 360, {43, 21}, {193, 21}},
        {0.5f, 720, {74, 15}, {224, 15}},   {0.75f, 1080, {105, 21}, {254, 21}},
        {1.0f, 1440, {131, 38}, {280, 38}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.position);
        const int32_t index = needle_index(row.position);
        EXPECT_EQ(index, row.index);
        const NeedleTip left = left_needle_tip(index), right = right_needle_tip(index);
        EXPECT_EQ(left.x, row.left.x);
        EXPECT_EQ(left.y, row.left.y);
        EXPECT_EQ(right.x, row.right.x);
        EXPECT_EQ(right.y, row.right.y);
    }
}

TEST_F(NeedleGeometry, TablesFollowTheShortPiAngles) {
    EXPECT_NEAR(cos_tab[720], 0.0000462, 0.0000005);
    EXPECT_FLOAT_EQ(sin_tab[0], static_cast<float>(std::sin(double{2.356125f})));
    EXPECT_LT(cos_tab[0], 0.0f);
    EXPECT_GT(cos_tab[1440], 0.0f);
}

TEST_F(NeedleGeometry, EveryIndexKeepsBothTipsInTheirBoxAndSteep) {
    int32_t min_row = 100, max_row = 0;
    int32_t min_left = 300, max_left = 0, min_right = 300, max_right = 0;
    for (int32_t index = 0; index < NEEDLE_TABLE_SIZE; ++index) {
        const NeedleTip left = left_needle_tip(index), right = right_needle_tip(index);
        ASSERT_EQ(left.y, right.y) << index;
        min_row = std::min(min_row, left.y);
        max_row = std::max(max_row, left.y);
        min_left = std::min(min_left, left.x);
        max_left = std::max(max_left, left.x);
        min_right = std::min(min_right, right.x);
        max_right = std::max(max_right, right.x);
        // Only the two steep line cases are ever needed.
        EXPECT_GE(std::abs(left.y - PIVOT_Y), std::abs(left.x - LEFT_PIVOT_X)) << index;
        EXPECT_GE(std::abs(right.y - PIVOT_Y), std::abs(right.x - RIGHT_PIVOT_X)) << index;
    }
    EXPECT_EQ(min_row, 15);
    EXPECT_EQ(max_row, 38);
    EXPECT_EQ(min_left, 17);
    EXPECT_EQ(max_left, 131);
    EXPECT_EQ(min_right, 167);
    EXPECT_EQ(max_right, 280);
}

TEST_F(NeedleGeometry, PositionsOutsideTheScaleUseItsEnds) {
    EXPECT_EQ(needle_index(-0.1f), 0);
    EXPECT_EQ(needle_index(1.5f), 1440);
    EXPECT_EQ(needle_index(std::numeric_limits<float>::quiet_NaN()), 0);
    // Just below 0.75 must not round up to 1080 before truncating.
    EXPECT_EQ(needle_index(std::nextafter(0.75f, 0.0f)), 1079);
}

}  // namespace
