// The needle line and the pixel mixer, drawn into memory.
#include "drawing/SmoothLine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "drawing/NeedleGeometry.h"

namespace {

constexpr rgb_color BLACK = {0, 0, 0, 255};
constexpr uint8_t FRAME_ALPHA = 0x5a;  // any value: drawing must leave it alone

// A white 300 by 100 frame.
class Frame : public ::testing::Test {
protected:
    Frame() : pixels(FRAME_WIDTH * FRAME_HEIGHT) {
        const bit_color white = {255, 255, 255, FRAME_ALPHA};
        for (uint32_t& word : pixels)
            std::memcpy(&word, &white, sizeof word);
    }

    bit_color at(int32_t x, int32_t y) const {
        bit_color pixel;
        std::memcpy(&pixel, &pixels[y * FRAME_WIDTH + x], sizeof pixel);
        return pixel;
    }

    // The columns of row y that no longer are white.
    std::vector<int32_t> touched(int32_t y) const {
        std::vector<int32_t> columns;
        for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
            const bit_color p = at(x, y);
            if (p.blue != 255 || p.green != 255 || p.red != 255)
                columns.push_back(x);
        }
        return columns;
    }

    void expect_alpha_untouched() const {
        for (int32_t y = 0; y < FRAME_HEIGHT; ++y) {
            for (int32_t x = 0; x < FRAME_WIDTH; ++x)
                ASSERT_EQ(at(x, y).alpha, FRAME_ALPHA) << x << "," << y;
        }
    }

    void expect_grey(int32_t x, int32_t y, uint8_t value) const {
        const bit_color p = at(x, y);
        EXPECT_EQ(p.blue, value) << x << "," << y;
        EXPECT_EQ(p.green, value) << x << "," << y;
        EXPECT_EQ(p.red, value) << x << "," << y;
    }

    std::vector<uint32_t> pixels;
};

using ColorBlend = Frame;
using SmoothLine = Frame;

TEST_F(ColorBlend, WeightIsTheShareOfTheOldValueLimitedToFourFifths) {
    const struct {
        const char* what;
        rgb_color color;
        float weight;
        uint8_t red, green, blue;
    } table[] = {
        {"weight 1 is limited to 0.8", BLACK, 1.0f, 204, 204, 204},
        {"weight 0 gives the colour", {10, 20, 30, 255}, 0.0f, 10, 20, 30},
        {"red at 0.5 into white", {255, 0, 0, 255}, 0.5f, 255, 127, 127},
        {"weight 0.8 stays", BLACK, 0.8f, 204, 204, 204},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        bit_color pixel = {255, 255, 255, FRAME_ALPHA};
        rgb_color color = row.color;
        color_blend(color, &pixel, row.weight);
        EXPECT_EQ(pixel.red, row.red);
        EXPECT_EQ(pixel.green, row.green);
        EXPECT_EQ(pixel.blue, row.blue);
        EXPECT_EQ(pixel.alpha, FRAME_ALPHA);
    }
}

TEST_F(SmoothLine, VerticalNeedleCoversTwoColumnsAtHalfWeight) {
    fill_needle_tables();
    const NeedleTip tip = left_needle_tip(needle_index(0.5f));
    smooth_line(pixels.data(), LEFT_PIVOT_X, PIVOT_Y, tip.x, tip.y, BLACK);
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y) {
        SCOPED_TRACE(y);
        if (y >= 15 && y <= 95) {
            EXPECT_EQ(touched(y), (std::vector<int32_t>{73, 74}));
            expect_grey(73, y, 127);
            expect_grey(74, y, 127);
        } else {
            EXPECT_TRUE(touched(y).empty());
        }
    }
    expect_alpha_untouched();
}

TEST_F(SmoothLine, RestDiagonalIsDrawnSteeperAndStopsShortOfTheTip) {
    fill_needle_tables();
    const NeedleTip tip = left_needle_tip(needle_index(0.0f));
    ASSERT_EQ(tip.x, 17);
    ASSERT_EQ(tip.y, 38);
    smooth_line(pixels.data(), LEFT_PIVOT_X, PIVOT_Y, tip.x, tip.y, BLACK);
    // First step at slope 0.95: weight 0.45 on (73, 95), 0.55 on (72, 95).
    expect_grey(73, 95, 114);
    expect_grey(72, 95, 140);
    EXPECT_EQ(touched(95), (std::vector<int32_t>{72, 73}));
    EXPECT_EQ(touched(38), (std::vector<int32_t>{18, 19}));
    for (int32_t y = 38; y <= 95; ++y) {
        const std::vector<int32_t> row = touched(y);
        ASSERT_EQ(row.size(), 2u) << y;
        EXPECT_EQ(row[1], row[0] + 1) << y;
    }
    EXPECT_TRUE(touched(37).empty());
    EXPECT_TRUE(touched(96).empty());
    expect_alpha_untouched();
}

TEST_F(SmoothLine, FullScaleDiagonalFollowsTheDiagonalAtHalfWeight) {
    fill_needle_tables();
    const NeedleTip tip = left_needle_tip(needle_index(1.0f));
    ASSERT_EQ(tip.x, 131);
    ASSERT_EQ(tip.y, 38);
    smooth_line(pixels.data(), LEFT_PIVOT_X, PIVOT_Y, tip.x, tip.y, BLACK);
    for (int32_t y = 38; y <= 95; ++y) {
        SCOPED_TRACE(y);
        const int32_t x = 74 + (95 - y);
        EXPECT_EQ(touched(y), (std::vector<int32_t>{x, x + 1}));
        expect_grey(x, y, 127);
        expect_grey(x + 1, y, 127);
    }
    EXPECT_TRUE(touched(37).empty());
    expect_alpha_untouched();
}

TEST_F(SmoothLine, ShallowLinesStepAlongTheRows) {
    // Not a needle, but the mixer's other two cases: one pixel pair a column.
    smooth_line(pixels.data(), 10, 50, 40, 45, BLACK);
    smooth_line(pixels.data(), 290, 80, 250, 88, BLACK);
    for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
        int32_t count = 0;
        for (int32_t y = 0; y < FRAME_HEIGHT; ++y) {
            const bit_color p = at(x, y);
            count += (p.red != 255);
        }
        const bool on_a_line = (x >= 10 && x <= 40) || (x >= 250 && x <= 290);
        EXPECT_EQ(count, on_a_line ? 2 : 0) << x;
    }
    expect_alpha_untouched();
}

TEST_F(SmoothLine, LiveColourIsReadWhileAnotherThreadChangesIt) {
    uint8_t needle_rgb[3] = {0, 0, 255};
    smooth_line(pixels.data(), 150, 95, 150, 15, needle_rgb);
    EXPECT_EQ(at(150, 50).blue, 255);
    EXPECT_EQ(at(150, 50).red, 127);

    // The preferences window writes the bytes while frames are drawn.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (uint8_t v = 0; !stop.load(std::memory_order_relaxed); ++v)
            std::atomic_ref<uint8_t>(needle_rgb[v % 3]).store(v, std::memory_order_relaxed);
    });
    for (int frame = 0; frame < 200; ++frame)
        smooth_line(pixels.data(), 74, 95, 17, 38, needle_rgb);
    stop.store(true);
    writer.join();
    expect_alpha_untouched();
}

}  // namespace
