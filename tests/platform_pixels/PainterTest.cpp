// The painter on small spans: clipping, exact pixels of the bitmap modes and
// the shapes controls are drawn with.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "interface/Font.h"
#include "interface/Painter.h"
#include "tests/platform_pixels/PixelFixture.h"

namespace {

DrawState StateWith(BRect clip, rgb_color high, drawing_mode mode = B_OP_COPY) {
    DrawState state;
    state.clip = clip;
    state.high = high;
    state.mode = mode;
    return state;
}

// A 4x4 source bitmap: opaque colours, the transparent magic and alpha steps.
struct Source {
    uint32 pixels[16];
    PixelSpan span{reinterpret_cast<uint8*>(pixels), 4, 4, 16};
    Source() {
        for (int i = 0; i < 16; i++)
            pixels[i] = Pixel(uint8(i * 16), uint8(255 - i * 16), 40, uint8(i * 17));
    }
};

struct Operation {
    const char* name;
    std::function<void(const PixelSpan&, DrawState&)> draw;
};

TEST(Painter, NoOperationWritesOutsideTheClipOrTheSpan) {
    Source source;
    const Operation operations[] = {
        {"FillRect", [](auto& s, auto& st) { painter::FillRect(s, st, BRect(-50, -50, 80, 80)); }},
        {"StrokeRect", [](auto& s, auto& st) { painter::StrokeRect(s, st, BRect(-3, 2, 25, 40)); }},
        {"StrokeLine",
         [](auto& s, auto& st) { painter::StrokeLine(s, st, BPoint(-20, -7), BPoint(60, 45)); }},
        {"WideLine",
         [](auto& s, auto& st) {
             st.pen_size = 5;
             painter::StrokeLine(s, st, BPoint(-20, 30), BPoint(60, -5));
         }},
        {"FillTriangle",
         [](auto& s, auto& st) {
             painter::FillTriangle(s, st, BPoint(-30, 10), BPoint(50, -20), BPoint(20, 90));
         }},
        {"StrokeTriangle",
         [](auto& s, auto& st) {
             painter::StrokeTriangle(s, st, BPoint(-30, 10), BPoint(50, -20), BPoint(20, 90));
         }},
        {"FillEllipse",
         [](auto& s, auto& st) { painter::FillEllipse(s, st, BRect(-10, -10, 45, 33)); }},
        {"StrokeEllipse",
         [](auto& s, auto& st) {
             st.pen_size = 3;
             painter::StrokeEllipse(s, st, BRect(-10, -10, 45, 33));
         }},
        {"FillRoundRect",
         [](auto& s, auto& st) { painter::FillRoundRect(s, st, BRect(-5, -5, 44, 30), 6); }},
        {"StrokeRoundRect",
         [](auto& s, auto& st) { painter::StrokeRoundRect(s, st, BRect(-5, -5, 44, 30), 6); }},
        {"DrawBitmap",
         [&](auto& s, auto& st) {
             painter::DrawBitmap(s, st, source.span, true, BRect(0, 0, 3, 3), BRect(-2, -2, 1, 1));
         }},
        {"DrawBitmapScaled",
         [&](auto& s, auto& st) {
             painter::DrawBitmap(s, st, source.span, true, BRect(0, 0, 3, 3),
                                 BRect(-10, -10, 60, 60));
         }},
        {"DrawString",
         [](auto& s, auto& st) {
             painter::DrawString(s, st, *be_plain_font, "Wjg|Q", 5, BPoint(-3, 12));
         }},
    };
    const rgb_color ink = make_color(10, 200, 30, 128);
    for (const Operation& op : operations) {
        for (drawing_mode mode : {B_OP_COPY, B_OP_OVER, B_OP_ALPHA}) {
            SCOPED_TRACE(std::string(op.name) + " mode " + std::to_string(int(mode)));
            // The clip inside the span: nothing outside the clip may change.
            GuardedSpan target(40, 30);
            BRect clip(5, 4, 20, 17);
            DrawState state = StateWith(clip, ink, mode);
            op.draw(target.span, state);
            bool touchedOutside = false;
            for (int32 y = 0; y < 30; y++)
                for (int32 x = 0; x < 40; x++)
                    if (!clip.Contains(BPoint(float(x), float(y))) &&
                        target.At(x, y) != GuardedSpan::kCanary)
                        touchedOutside = true;
            EXPECT_FALSE(touchedOutside);
            EXPECT_TRUE(target.GuardIntact());
            // A clip beyond the span: nothing outside the span may change.
            GuardedSpan whole(12, 9);
            DrawState wide = StateWith(BRect(-100, -100, 1000, 1000), ink, mode);
            op.draw(whole.span, wide);
            EXPECT_TRUE(whole.GuardIntact());
        }
    }
}

TEST(Painter, FillRectCoversItsInclusiveEdges) {
    GuardedSpan target(6, 5, 0);
    painter::FillRect(target.span, StateWith(target.span.Bounds(), make_color(1, 2, 3)),
                      BRect(1, 1, 3, 2));
    for (int32 y = 0; y < 5; y++)
        for (int32 x = 0; x < 6; x++)
            EXPECT_EQ(target.At(x, y), (x >= 1 && x <= 3 && y >= 1 && y <= 2) ? Pixel(1, 2, 3) : 0u)
                << x << "," << y;
}

TEST(Painter, FillRectInAlphaModeMixesByTheColoursAlpha) {
    GuardedSpan target(1, 1, Pixel(0, 0, 255));
    painter::FillRect(target.span,
                      StateWith(target.span.Bounds(), make_color(200, 100, 0, 128), B_OP_ALPHA),
                      BRect(0, 0, 0, 0));
    EXPECT_EQ(target.At(0, 0), Pixel(100, 50, 127));
}

// One destination row under each mode: copy, keyed, alpha-mixed.
TEST(Painter, DrawBitmapModesGiveExactPixels) {
    const uint32 dst = Pixel(0, 0, 255);
    uint32 src[4] = {B_TRANSPARENT_MAGIC_RGBA32, Pixel(200, 100, 0, 128), Pixel(9, 8, 7, 0),
                     Pixel(9, 8, 7, 255)};
    PixelSpan source{reinterpret_cast<uint8*>(src), 4, 1, 16};
    struct Case {
        drawing_mode mode;
        bool srcHasAlpha;
        uint32 expected[4];
    } cases[] = {
        {B_OP_COPY, true, {B_TRANSPARENT_MAGIC_RGBA32, src[1], src[2], src[3]}},
        {B_OP_OVER, true, {dst, src[1], src[2], src[3]}},
        {B_OP_ALPHA, true, {dst, Pixel(100, 50, 127), dst, src[3]}},
        {B_OP_ALPHA, false, {B_TRANSPARENT_MAGIC_RGBA32, src[1], src[2], src[3]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " alpha " << c.srcHasAlpha);
        GuardedSpan target(4, 1, dst);
        DrawState state = StateWith(target.span.Bounds(), make_color(0, 0, 0), c.mode);
        painter::DrawBitmap(target.span, state, source, c.srcHasAlpha, BRect(0, 0, 3, 0),
                            BRect(0, 0, 3, 0));
        for (int32 x = 0; x < 4; x++)
            EXPECT_EQ(target.At(x, 0), c.expected[x]) << "pixel " << x;
        EXPECT_TRUE(target.GuardIntact());
    }
}

TEST(Painter, AlphaMixMatchesTheFormulaForEveryAlpha) {
    for (uint32 a = 0; a < 256; a++) {
        uint32 s = Pixel(255, 17, 0, uint8(a)), d = Pixel(3, 250, 128);
        PixelSpan source{reinterpret_cast<uint8*>(&s), 1, 1, 4};
        GuardedSpan target(1, 1, d);
        painter::DrawBitmap(target.span, StateWith(BRect(0, 0, 0, 0), {}, B_OP_ALPHA), source, true,
                            BRect(0, 0, 0, 0), BRect(0, 0, 0, 0));
        auto mix = [a](uint32 f, uint32 b) { return uint8((f * a + b * (255 - a)) / 255); };
        EXPECT_EQ(target.At(0, 0), Pixel(mix(255, 3), mix(17, 250), mix(0, 128))) << "alpha " << a;
    }
}

TEST(Painter, DrawBitmapScalesByNearestPixelAndCopiesSubRectangles) {
    uint32 src[4] = {1, 2, 3, 4};  // 2x2
    PixelSpan source{reinterpret_cast<uint8*>(src), 2, 2, 8};
    GuardedSpan target(4, 4, 0);
    DrawState state = StateWith(target.span.Bounds(), {});
    painter::DrawBitmap(target.span, state, source, false, BRect(0, 0, 1, 1), BRect(0, 0, 3, 3));
    const uint32 doubled[4][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};
    for (int32 y = 0; y < 4; y++)
        for (int32 x = 0; x < 4; x++)
            EXPECT_EQ(target.At(x, y), doubled[y][x]);
    painter::DrawBitmap(target.span, state, source, false, BRect(1, 0, 1, 1), BRect(3, 2, 3, 3));
    EXPECT_EQ(target.At(3, 2), 2u);
    EXPECT_EQ(target.At(3, 3), 4u);
}

TEST(Painter, LinesRunThroughTheEndPixels) {
    GuardedSpan target(8, 8, 0);
    DrawState state = StateWith(target.span.Bounds(), make_color(255, 255, 255));
    painter::StrokeLine(target.span, state, BPoint(1, 1), BPoint(5, 5));
    for (int32 i = 1; i <= 5; i++)
        EXPECT_EQ(target.At(i, i), Pixel(255, 255, 255));
    EXPECT_EQ(target.At(6, 6), 0u);
    state.pen_size = 3;
    painter::StrokeLine(target.span, state, BPoint(0, 7), BPoint(7, 7));  // rows 6..8, clipped at 7
    EXPECT_EQ(target.At(0, 6), Pixel(255, 255, 255));
    EXPECT_EQ(target.At(0, 5), 0u);
    EXPECT_TRUE(target.GuardIntact());
}

TEST(Painter, StrokeRectDrawsTheOutlineOnly) {
    GuardedSpan target(6, 6, 0);
    painter::StrokeRect(target.span, StateWith(target.span.Bounds(), make_color(9, 9, 9)),
                        BRect(0, 0, 5, 4));
    for (int32 y = 0; y < 6; y++)
        for (int32 x = 0; x < 6; x++) {
            bool edge = y <= 4 && (x == 0 || x == 5 || y == 0 || y == 4);
            EXPECT_EQ(target.At(x, y), edge ? Pixel(9, 9, 9) : 0u) << x << "," << y;
        }
}

// A slider thumb: the fill covers its outline exactly and is symmetric.
TEST(Painter, FilledTriangleCoversItsOutlineAndIsSymmetric) {
    const uint32 on = Pixel(255, 0, 0);
    GuardedSpan filled(11, 7, 0), outlined(11, 7, 0);
    DrawState state = StateWith(filled.span.Bounds(), make_color(255, 0, 0));
    painter::FillTriangle(filled.span, state, BPoint(0, 0), BPoint(10, 0), BPoint(5, 5));
    painter::StrokeTriangle(outlined.span, state, BPoint(0, 0), BPoint(10, 0), BPoint(5, 5));
    for (int32 y = 0; y < 7; y++)
        for (int32 x = 0; x < 11; x++) {
            if (outlined.At(x, y) == on) {
                EXPECT_EQ(filled.At(x, y), on) << x << "," << y;
            }
            EXPECT_EQ(filled.At(x, y), filled.At(10 - x, y)) << x << "," << y;
        }
    EXPECT_EQ(filled.At(5, 5), on);
    EXPECT_EQ(filled.At(5, 6), 0u);
    for (int32 x = 0; x <= 10; x++)
        EXPECT_EQ(filled.At(x, 0), on);
}

TEST(Painter, EllipsesAreSymmetricWithSoftEdgesInsideTheirRectangle) {
    GuardedSpan target(13, 13, 0);
    painter::FillEllipse(target.span, StateWith(target.span.Bounds(), make_color(255, 255, 255)),
                         BRect(1, 1, 11, 11));
    EXPECT_EQ(target.At(6, 6), Pixel(255, 255, 255));
    EXPECT_EQ(target.At(1, 1), 0u);  // the corner of the rectangle is outside the circle
    bool partial = false;
    for (int32 y = 0; y < 13; y++)
        for (int32 x = 0; x < 13; x++) {
            EXPECT_EQ(target.At(x, y), target.At(12 - x, y));
            EXPECT_EQ(target.At(x, y), target.At(y, x));
            if (x == 0 || y == 0 || x == 12 || y == 12) {
                EXPECT_EQ(target.At(x, y), 0u);
            }
            uint32 red = (target.At(x, y) >> 16) & 0xFF;
            partial |= red > 0 && red < 255;
        }
    EXPECT_TRUE(partial);
}

TEST(Painter, RoundRectsKeepStraightEdgesCrisp) {
    GuardedSpan target(12, 8, 0);
    DrawState state = StateWith(target.span.Bounds(), make_color(255, 255, 255));
    painter::StrokeRoundRect(target.span, state, BRect(0, 0, 11, 7), 3);
    EXPECT_EQ(target.At(6, 0), Pixel(255, 255, 255));
    EXPECT_EQ(target.At(0, 4), Pixel(255, 255, 255));
    EXPECT_EQ(target.At(6, 1), 0u);
    EXPECT_EQ(target.At(6, 4), 0u);
    EXPECT_NE(target.At(0, 0), Pixel(255, 255, 255));
    GuardedSpan filled(12, 8, 0);
    painter::FillRoundRect(filled.span, state, BRect(0, 0, 11, 7), 0);
    for (int32 y = 0; y < 8; y++)
        for (int32 x = 0; x < 12; x++)
            EXPECT_EQ(filled.At(x, y), Pixel(255, 255, 255));
}

}  // namespace
