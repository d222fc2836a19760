// What a frame redraws when only the needles move: the needles' bands hold
// every pixel a needle touches, the cover mask's boxes every pixel that
// shows through or changes, and a plan redoes the whole frame exactly when
// more than the needles changed.
#include "drawing/FrameDamage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "drawing/DialImages.h"
#include "interface/GraphicsDefs.h"

namespace {

constexpr rgb_color BLACK = {0, 0, 0, 255};

bool in_bands(const NeedleBands& bands, int32_t x, int32_t y) {
    for (const clipping_rect& band : bands.band) {
        if (band.IsValid() && x >= band.left && x <= band.right && y >= band.top &&
            y <= band.bottom)
            return true;
    }
    return false;
}

TEST(NeedleBands, HoldEveryPixelOfEveryNeedleAndOfOtherLines) {
    fill_needle_tables();
    struct Line {
        int32_t x0, y0, x1, y1;
    };
    std::vector<Line> lines = {{10, 50, 40, 45}, {290, 80, 250, 88}, {150, 60, 150, 60}};
    for (int32_t i = 0; i < NEEDLE_TABLE_SIZE; ++i) {
        const NeedleTip left = left_needle_tip(i), right = right_needle_tip(i);
        lines.push_back({LEFT_PIVOT_X, PIVOT_Y, left.x, left.y});
        lines.push_back({RIGHT_PIVOT_X, PIVOT_Y, right.x, right.y});
    }
    const std::vector<uint32_t> white(FRAME_WIDTH * FRAME_HEIGHT, 0xffffffffu);
    int64_t held = 0, touched = 0;
    for (const Line& line : lines) {
        std::vector<uint32_t> frame = white;
        smooth_line(frame.data(), line.x0, line.y0, line.x1, line.y1, BLACK);
        NeedleBands bands;
        needle_bands(line.x0, line.y0, line.x1, line.y1, &bands);
        for (int32_t y = 0; y < FRAME_HEIGHT; ++y) {
            for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
                if (frame[y * FRAME_WIDTH + x] != 0xffffffffu) {
                    ++touched;
                    ASSERT_TRUE(in_bands(bands, x, y))
                        << "line to " << line.x1 << "," << line.y1 << ": " << x << "," << y;
                }
            }
        }
        for (const clipping_rect& band : bands.band) {
            if (band.IsValid())
                held += int64_t(band.right - band.left + 1) * (band.bottom - band.top + 1);
        }
    }
    // Bands, not boxes (a box around a needle at rest holds twenty times its
    // pixels): a small multiple of the needles themselves.
    EXPECT_LT(held, touched * 8);
}

// Foregrounds of each kind: the marker laid over; alpha 0, partial and 255
// laid by alpha; no alpha channel laid by alpha (which hides everything).
struct Cover {
    const char* name;
    bool white_transparent;
    bool has_alpha;
};

class CoverMaskTest : public testing::TestWithParam<Cover> {};

TEST_P(CoverMaskTest, BoxesHoldEveryPixelThatShowsOrChanges) {
    const Cover cover = GetParam();
    std::mt19937 random(3);
    std::vector<uint32_t> pixels(FRAME_WIDTH * FRAME_HEIGHT);
    // Blobs of one kind of pixel on another, so runs start and end anywhere.
    const uint32_t kinds[] = {B_TRANSPARENT_MAGIC_RGBA32, 0x00102030u, 0x80405060u, 0xff708090u};
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y) {
        uint32_t kind = kinds[random() % 4];
        for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
            if (random() % 23 == 0)
                kind = kinds[random() % 4];
            pixels[y * FRAME_WIDTH + x] = kind;
        }
    }
    CoverMask mask;
    mask.Build(pixels.data(), cover.white_transparent, cover.has_alpha);
    auto shows = [&](uint32_t p) {
        return cover.white_transparent ? p == B_TRANSPARENT_MAGIC_RGBA32
                                       : cover.has_alpha && (p >> 24) < 255;
    };
    auto changes = [&](uint32_t p) {
        return cover.white_transparent ? p != B_TRANSPARENT_MAGIC_RGBA32
                                       : !cover.has_alpha || (p >> 24) > 0;
    };
    auto inside = [](const clipping_rect& box, int32_t x, int32_t y) {
        return box.IsValid() && x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
    };
    for (int round = 0; round < 300; ++round) {
        const int32_t group = int32_t(random() % CoverMask::GROUPS);
        const int32_t top = group * CoverMask::GROUP_ROWS + int32_t(random() % 8);
        const int32_t bottom = std::min(FRAME_HEIGHT - 1, top + int32_t(random() % 8));
        const int32_t left = int32_t(random() % 280);
        const clipping_rect part = {left, top, left + int32_t(random() % 20), bottom};
        const clipping_rect showing = mask.Showing(part), changing = mask.Changing(part);
        for (int32_t y = part.top; y <= part.bottom; ++y) {
            for (int32_t x = part.left; x <= part.right; ++x) {
                const uint32_t p = pixels[y * FRAME_WIDTH + x];
                if (shows(p)) {
                    ASSERT_TRUE(inside(showing, x, y)) << x << "," << y;
                }
                if (changes(p)) {
                    ASSERT_TRUE(inside(changing, x, y)) << x << "," << y;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, CoverMaskTest,
                         testing::Values(Cover{"Marker", true, true}, Cover{"Alpha", false, true},
                                         Cover{"NoAlphaChannel", false, false}),
                         [](const testing::TestParamInfo<Cover>& info) {
                             return std::string(info.param.name);
                         });

// The built-in cover with white as transparent: nothing of a needle's band
// under the plate shows, and inside the windows nothing is laid again.
TEST(CoverMask, TheBuiltInCoverShowsOnlyThroughItsWindows) {
    std::vector<uint32_t> pixels(FRAME_WIDTH * FRAME_HEIGHT);
    for (int32_t i = 0; i < FRAME_WIDTH * FRAME_HEIGHT; ++i) {
        const unsigned char* rgb = CoverBits + 3 * i;
        pixels[i] = (rgb[0] & rgb[1] & rgb[2]) == 255
                        ? B_TRANSPARENT_MAGIC_RGBA32
                        : 0xff000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    }
    CoverMask mask;
    mask.Build(pixels.data(), true, false);
    EXPECT_FALSE(mask.Showing({60, 84, 90, 95}).IsValid()) << "below the windows";
    EXPECT_FALSE(mask.Changing({40, 20, 60, 30}).IsValid()) << "inside the left window";
    EXPECT_TRUE(mask.Showing({40, 20, 60, 30}).IsValid());
    EXPECT_TRUE(mask.Changing({70, 72, 80, 79}).IsValid()) << "the hump";
}

FrameRecipe recipe_at(int32_t left_index, int32_t right_index) {
    FrameRecipe recipe{};
    recipe.tips[0] = left_needle_tip(left_index);
    recipe.tips[1] = right_needle_tip(right_index);
    recipe.white_transparent = true;
    recipe.back_image = 1;
    recipe.front_image = 2;
    return recipe;
}

TEST(FrameDamage, AFrameGoesWholeOnlyWhenMoreThanTheNeedlesChanged) {
    fill_needle_tables();
    std::vector<uint32_t> clear(FRAME_WIDTH * FRAME_HEIGHT, B_TRANSPARENT_MAGIC_RGBA32);
    CoverMask mask;
    mask.Build(clear.data(), true, false);
    FrameDamage damage;
    FrameWork work;
    const FrameRecipe first = recipe_at(100, 1300);
    ASSERT_TRUE(damage.Plan(first, false, mask, &work));
    EXPECT_TRUE(work.whole) << "nothing is on the screen yet";
    damage.Composed();

    EXPECT_FALSE(damage.Plan(first, false, mask, &work)) << "the same frame again";
    ASSERT_TRUE(damage.Plan(first, true, mask, &work));
    EXPECT_TRUE(work.whole) << "asked for whole";
    damage.Composed();

    struct Change {
        const char* what;
        void (*apply)(FrameRecipe&);
        bool whole;
    } changes[] = {
        {"left needle", [](FrameRecipe& r) { r.tips[0] = left_needle_tip(110); }, false},
        {"colour", [](FrameRecipe& r) { r.needle_red = 200; }, false},
        {"way of laying", [](FrameRecipe& r) { r.white_transparent = false; }, true},
        {"background", [](FrameRecipe& r) { r.back_image = 7; }, true},
        {"foreground", [](FrameRecipe& r) { r.front_image = 8; }, true},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        FrameRecipe next = first;
        change.apply(next);
        ASSERT_TRUE(damage.Plan(next, false, mask, &work));
        EXPECT_EQ(work.whole, change.whole);
        if (!change.whole) {
            // Around the needles only, and nowhere near the other one when
            // only the left needle moved.
            EXPECT_LT(work.fresh.Area(), FRAME_WIDTH * FRAME_HEIGHT / 4);
            EXPECT_GT(work.fresh.Area(), 0);
        }
        damage.Composed();
        ASSERT_FALSE(damage.Plan(next, false, mask, &work));
        ASSERT_TRUE(damage.Plan(first, true, mask, &work));
        damage.Composed();
    }
    // A moved left needle redraws nothing of the right one's half.
    FrameRecipe moved = first;
    moved.tips[0] = left_needle_tip(110);
    ASSERT_TRUE(damage.Plan(moved, false, mask, &work));
    EXPECT_LE(work.fresh.Frame().right, 150);
}

}  // namespace
