// Text: measured widths match what DrawString inks and advances, from any
// number of threads at once; a character the face lacks comes from a font
// that has it.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "interface/Font.h"
#include "interface/Painter.h"
#include "tests/platform_pixels/PixelFixture.h"

namespace {

struct Inked {
    int32 left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
    bool partial = false;  // some pixel between background and ink: anti-aliased
};

Inked InkOf(const GuardedSpan& target, uint32 background) {
    Inked inked;
    for (int32 y = 0; y < target.span.height; y++)
        for (int32 x = 0; x < target.span.width; x++) {
            uint32 p = target.At(x, y);
            if (p == background)
                continue;
            inked.left = std::min(inked.left, x);
            inked.right = std::max(inked.right, x);
            inked.top = std::min(inked.top, y);
            inked.bottom = std::max(inked.bottom, y);
            inked.partial |= p != Pixel(0, 0, 0);
        }
    return inked;
}

TEST(Text, DrawnStringsStayWithinTheirMeasuredWidthAndAdvanceByIt) {
    const uint32 white = Pixel(255, 255, 255);
    for (const BFont* font : {be_plain_font, be_bold_font}) {
        for (const char* text :
             {"Hello", "VU Meter 42%", "Needle colour", "MWmw", "0 dB", "\xC3\xA9t\xC3\xA9"}) {
            SCOPED_TRACE(text);
            GuardedSpan target(200, 30, white);
            DrawState state;
            state.clip = target.span.Bounds();
            float width = font->StringWidth(text);
            ASSERT_GT(width, 0);
            BPoint origin(20, 20);
            BPoint end =
                painter::DrawString(target.span, state, *font, text, int32(strlen(text)), origin);
            EXPECT_EQ(end, BPoint(origin.x + width, origin.y));
            Inked inked = InkOf(target, white);
            EXPECT_GE(inked.left, origin.x);
            EXPECT_LE(inked.right, origin.x + width);
            EXPECT_LE(inked.top, origin.y - 1);
            EXPECT_GE(inked.top, origin.y - 13);
            EXPECT_TRUE(inked.partial);
        }
    }
}

TEST(Text, LettersSitOnTheBaseline) {
    GuardedSpan target(40, 30, 0);
    DrawState state;
    state.clip = target.span.Bounds();
    state.high = make_color(255, 255, 255);
    painter::DrawString(target.span, state, *be_plain_font, "xH", 2, BPoint(5, 20));
    Inked inked = InkOf(target, 0);
    EXPECT_EQ(inked.bottom, 19);
    EXPECT_NEAR(inked.top, 20 - 9, 1);  // the cap height of a 12 pixel face
}

TEST(Text, HeightAndWidthFollowTheFace) {
    font_height height;
    be_plain_font->GetHeight(&height);
    EXPECT_NEAR(height.ascent + height.descent, 12, 3);
    EXPECT_GT(height.ascent, height.descent);
    EXPECT_GE(height.leading, 0);
    EXPECT_GT(be_bold_font->StringWidth("Preferences"), be_plain_font->StringWidth("Preferences"));
    BFont big(be_plain_font);
    big.SetSize(24);
    EXPECT_NEAR(big.StringWidth("Preferences"), 2 * be_plain_font->StringWidth("Preferences"), 3);
    EXPECT_EQ(be_plain_font->StringWidth("ab"),
              be_plain_font->StringWidth("a") + be_plain_font->StringWidth("b"));  // no kerning
}

TEST(Text, InvalidUtf8BytesAreSkippedAndLengthIsHonoured) {
    const BFont& font = *be_plain_font;
    EXPECT_EQ(font.StringWidth("a\xFF\xC3z"), font.StringWidth("az"));
    EXPECT_EQ(font.StringWidth("\xE2\x82"), 0);  // a character cut short
    EXPECT_EQ(font.StringWidth("abcdef", 2), font.StringWidth("ab"));
    EXPECT_EQ(font.StringWidth(nullptr), 0);
}

// Whether any font fontconfig knows has the character.
bool some_font_has(uint32 codePoint) {
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, codePoint);
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcObjectSet* fields = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, fields);
    const bool has = fonts != nullptr && fonts->nfont > 0;
    if (fonts != nullptr)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(fields);
    FcCharSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return has;
}

// A file name in a script the interface's face lacks (Japanese, say, on a
// desktop with a font for it) shows its letters, not the face's empty boxes:
// here a mathematical script A, which DejaVu Sans lacks and DejaVu Math has,
// against a character no font has.
TEST(Text, ACharacterTheFaceLacksComesFromAFontThatHasIt) {
    const char* script_a = "\xF0\x9D\x92\x9C";  // U+1D49C
    const char* nowhere = "\xF4\x8F\xBF\xBD";   // U+10FFFD, private use
    if (!some_font_has(0x1D49C) || some_font_has(0x10FFFD)) {
        GTEST_SKIP() << "no font here has U+1D49C (fonts-dejavu-extra has it)";
    }
    const uint32 white = Pixel(255, 255, 255);
    auto ink = [&](const char* text) {
        GuardedSpan target(40, 30, white);
        DrawState state;
        state.clip = target.span.Bounds();
        painter::DrawString(target.span, state, *be_plain_font, text, 4, BPoint(5, 20));
        std::vector<uint32> pixels;
        for (int32 y = 0; y < 30; y++)
            for (int32 x = 0; x < 40; x++)
                pixels.push_back(target.At(x, y));
        return pixels;
    };
    EXPECT_NE(ink(script_a), ink(nowhere)) << "drawn as the missing-glyph box";
    EXPECT_GT(be_plain_font->StringWidth(script_a), 0);
}

TEST(Text, ManyThreadsDrawTheSameTextAlike) {
    auto draw = [](GuardedSpan& target, float size, bool bold) {
        BFont font;
        font.SetSize(size);
        font.SetBold(bold);
        DrawState state;
        state.clip = target.span.Bounds();
        painter::DrawString(target.span, state, font, "Damping 0.75 \xE2\x80\x94 ok", 20,
                            BPoint(2, 30));
    };
    GuardedSpan reference(300, 40, Pixel(255, 255, 255));
    std::vector<std::unique_ptr<GuardedSpan>> targets;
    for (int i = 0; i < 8; i++)
        targets.push_back(std::make_unique<GuardedSpan>(300, 40, Pixel(255, 255, 255)));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < targets.size(); i++)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; round++) {
                GuardedSpan scratch(300, 40);
                draw(scratch, float(10 + round % 7),
                     round % 2 == 0);  // other sizes and faces meanwhile
            }
            draw(*targets[i], 14, true);
        });
    for (auto& t : threads)
        t.join();
    draw(reference, 14, true);
    for (const auto& target : targets)
        for (int32 y = 0; y < 40; y++)
            for (int32 x = 0; x < 300; x++)
                ASSERT_EQ(target->At(x, y), reference.At(x, y));
}

}  // namespace
