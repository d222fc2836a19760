// The needle line and the pixel mixer, drawn into memory.
#include "drawing/SmoothLine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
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

// The mixer the line drawer uses gives color_blend's bytes, for every old
// value and colour channel and a spread of weights (those the lines make
// lie between 0 and 1, the limit at 0.8 included).
TEST(ColorBlendWord, GivesColorBlendsBytesForEveryValueAndWeight) {
    std::vector<float> weights = {0.0f, 1e-7f, 0.25f, 0.5f, 0.75f, 0.8f, 0.8000001f, 0.95f, 1.0f};
    uint32_t state = 12345;
    for (int i = 0; i < 24; ++i) {
        state = state * 1664525u + 1013904223u;
        weights.push_back(float(state >> 8) / float(1u << 24));
    }
    for (int old = 0; old < 256; ++old) {
        for (int c = 0; c < 256; ++c) {
            // Three channels at once, each with its own pair of values.
            const bit_color pixel = {uint8_t(old), uint8_t(255 - old), uint8_t(old ^ 0x5a),
                                     uint8_t(c)};
            rgb_color color = {uint8_t(c ^ 0xa5), uint8_t(255 - c), uint8_t(c), 255};
            uint32_t word;
            std::memcpy(&word, &pixel, sizeof word);
            for (float weight : weights) {
                bit_color expected = pixel;
                color_blend(color, &expected, weight);
                const uint32_t got = color_blend_word(word, color, weight);
                uint32_t want;
                std::memcpy(&want, &expected, sizeof want);
                ASSERT_EQ(got, want) << "old " << old << " colour " << c << " weight " << weight;
            }
        }
    }
}

// The line as the steps of its four cases say, one color_blend a pixel: the
// plain algorithm the drawer must match bit for bit.
void plain_line(uint32_t* pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1, rgb_color color) {
    const int32_t dx = x1 - x0, dy = y1 - y0, ady = std::abs(dy);
    const int32_t row = dy >= 0 ? FRAME_WIDTH : -FRAME_WIDTH;
    int32_t p = y0 * FRAME_WIDTH + x0, major, minor, neighbour, steps;
    double m;
    if (dx > 0 && ady < dx) {
        major = 1, minor = row, neighbour = row, m = double(ady) / dx, steps = dx + 1;
    } else if (dx > 0) {
        major = row, minor = 1, neighbour = 1, m = double(dx) / ady, steps = ady + 1, p -= 1;
    } else if (-dx > ady) {
        major = -1, minor = row, neighbour = row, m = double(ady) / -dx, steps = -dx + 1;
    } else {
        major = row, minor = -1, neighbour = -1, steps = ady + 1;
        m = ady == 0 ? 0.0 : double(-dx) / ady;
        if (m == 1.0)
            m = 0.95;
    }
    double e = float(m - 0.5);
    for (int32_t i = 0; i < steps; ++i) {
        if (e >= 0) {
            p += minor;
            e -= 1;
        }
        color_blend(color, reinterpret_cast<bit_color*>(pixels + p), float(e + 1));
        color_blend(color, reinterpret_cast<bit_color*>(pixels + p + neighbour), float(-e));
        p += major;
        e += m;
    }
}

std::vector<uint32_t> textured_frame() {
    std::vector<uint32_t> frame(FRAME_WIDTH * FRAME_HEIGHT);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint32_t(i * 2654435761u);
    return frame;
}

TEST(SmoothLineMatchesThePlainAlgorithm, ForEveryNeedlePositionAndSomeShallowLines) {
    fill_needle_tables();
    const rgb_color color = {200, 30, 90, 255};
    struct Line {
        int32_t x0, y0, x1, y1;
    };
    std::vector<Line> lines = {
        {10, 50, 40, 45}, {290, 80, 250, 88}, {100, 20, 160, 21}, {60, 60, 60, 60}};
    for (int32_t i = 0; i < NEEDLE_TABLE_SIZE; ++i) {
        const NeedleTip left = left_needle_tip(i), right = right_needle_tip(i);
        lines.push_back({LEFT_PIVOT_X, PIVOT_Y, left.x, left.y});
        lines.push_back({RIGHT_PIVOT_X, PIVOT_Y, right.x, right.y});
    }
    const std::vector<uint32_t> texture = textured_frame();
    std::vector<uint32_t> drawn, plain;
    for (const Line& line : lines) {
        drawn = texture;
        plain = texture;
        smooth_line(drawn.data(), line.x0, line.y0, line.x1, line.y1, color);
        plain_line(plain.data(), line.x0, line.y0, line.x1, line.y1, color);
        ASSERT_EQ(drawn, plain) << line.x0 << "," << line.y0 << " to " << line.x1 << "," << line.y1;
    }
}

// Under a keyed cover: drawn after the cover, only where it shows, the line
// leaves the frame drawing it first and laying the cover over would. The
// cover alternates stretches of its magic and of plate, at every phase.
TEST(SmoothLineUnderACover, LeavesThePixelsOfDrawingFirstAndLayingTheCoverOver) {
    fill_needle_tables();
    std::vector<uint32_t> cover(FRAME_WIDTH * FRAME_HEIGHT);
    for (size_t i = 0; i < cover.size(); ++i)
        cover[i] = (i * 7 / 5 + i / 301) % 3 == 0 ? 0xff102030u : B_TRANSPARENT_MAGIC_RGBA32;
    uint8_t rgb[3] = {200, 30, 90};
    const std::vector<uint32_t> texture = textured_frame();
    std::vector<uint32_t> first, under(texture.size());
    for (int32_t i = 0; i < NEEDLE_TABLE_SIZE; ++i) {
        for (const NeedleTip pivot : {NeedleTip{LEFT_PIVOT_X, PIVOT_Y}, {RIGHT_PIVOT_X, PIVOT_Y}}) {
            const NeedleTip tip =
                pivot.x == LEFT_PIVOT_X ? left_needle_tip(i) : right_needle_tip(i);
            first = texture;
            smooth_line(first.data(), pivot.x, pivot.y, tip.x, tip.y, rgb);
            for (size_t p = 0; p < first.size(); ++p) {
                if (cover[p] != B_TRANSPARENT_MAGIC_RGBA32)
                    first[p] = cover[p];
                under[p] = cover[p] != B_TRANSPARENT_MAGIC_RGBA32 ? cover[p] : texture[p];
            }
            smooth_line_under(under.data(), cover.data(), pivot.x, pivot.y, tip.x, tip.y, rgb);
            ASSERT_EQ(under, first) << "needle index " << i << ", pivot " << pivot.x;
        }
    }
}

// The footprint says, row by row, exactly which columns the line changes.
TEST_F(SmoothLine, TheFootprintIsThePixelsTheLineTouches) {
    fill_needle_tables();
    struct Line {
        int32_t x0, y0, x1, y1;
    };
    std::vector<Line> lines = {{10, 50, 40, 45}, {290, 80, 250, 88}, {100, 20, 160, 21}};
    for (int32_t i = 0; i < NEEDLE_TABLE_SIZE; i += 7) {
        const NeedleTip left = left_needle_tip(i), right = right_needle_tip(i);
        lines.push_back({LEFT_PIVOT_X, PIVOT_Y, left.x, left.y});
        lines.push_back({RIGHT_PIVOT_X, PIVOT_Y, right.x, right.y});
    }
    const std::vector<uint32_t> white = pixels;
    for (const Line& line : lines) {
        pixels = white;
        smooth_line(pixels.data(), line.x0, line.y0, line.x1, line.y1, BLACK);
        LineFootprint footprint;
        line_footprint(line.x0, line.y0, line.x1, line.y1, &footprint);
        for (int32_t y = 0; y < FRAME_HEIGHT; ++y) {
            const std::vector<int32_t> columns = touched(y);
            const bool kept = y >= footprint.top && y <= footprint.bottom &&
                              footprint.left[y] <= footprint.right[y];
            ASSERT_EQ(kept, !columns.empty()) << line.x0 << "," << line.y1 << " row " << y;
            if (kept) {
                ASSERT_EQ(footprint.left[y], columns.front()) << "row " << y;
                ASSERT_EQ(footprint.right[y], columns.back()) << "row " << y;
            }
        }
    }
}

}  // namespace
