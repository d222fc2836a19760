// The vector row kernels against their one-pixel-at-a-time definitions, bit
// for bit, on every instruction set this CPU runs; ImageRuns against
// DrawBitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "interface/PixelRows.h"
#include "tests/platform_pixels/PixelFixture.h"

namespace {

using RowKernel = std::function<void(uint32*, const uint32*, int32)>;

struct Kernel {
    std::string name;
    RowKernel fast;
    RowKernel definition;
};

void copy_row_definition(uint32* dst, const uint32* src, int32 count) {
    std::copy_n(src, count, dst);
}

// OverRow, AlphaRow and CopyRow as dispatched, then on each instruction set.
std::vector<Kernel> kernels() {
    std::vector<Kernel> all{{"OverRow", painter::OverRow, painter::OverRowScalar},
                            {"AlphaRow", painter::AlphaRow, painter::AlphaRowScalar},
                            {"CopyRow", painter::CopyRow, copy_row_definition}};
    for (painter::RowIsa isa : {painter::RowIsa::kSse2, painter::RowIsa::kAvx2}) {
        if (!painter::RowIsaSupported(isa))
            continue;
        const std::string suffix = isa == painter::RowIsa::kSse2 ? " sse2" : " avx2";
        all.push_back(
            {"OverRow" + suffix,
             [isa](uint32* d, const uint32* s, int32 n) { painter::OverRowOn(isa, d, s, n); },
             painter::OverRowScalar});
        all.push_back(
            {"AlphaRow" + suffix,
             [isa](uint32* d, const uint32* s, int32 n) { painter::AlphaRowOn(isa, d, s, n); },
             painter::AlphaRowScalar});
        all.push_back(
            {"CopyRow" + suffix,
             [isa](uint32* d, const uint32* s, int32 n) { painter::CopyRowOn(isa, d, s, n); },
             copy_row_definition});
    }
    return all;
}

// Pixels in stretches of one kind, so that whole vectors of each kind occur
// as well as vectors that mix them: the transparent magic, values one bit
// away from it, opaque, clear and partly transparent pixels.
std::vector<uint32> mixed_pixels(size_t count, std::mt19937& random) {
    std::vector<uint32> pixels(count);
    size_t i = 0;
    while (i < count) {
        const uint32 kind = random() % 6;
        const size_t stretch = 1 + random() % 12;
        for (size_t k = 0; k < stretch && i < count; k++, i++) {
            const uint32 colour = random() & 0x00FFFFFF;
            switch (kind) {
                case 0:
                    pixels[i] = B_TRANSPARENT_MAGIC_RGBA32;
                    break;
                case 1:
                    pixels[i] = B_TRANSPARENT_MAGIC_RGBA32 ^ (1u << (random() % 32));
                    break;
                case 2:
                    pixels[i] = colour | 0xFF000000u;
                    break;
                case 3:
                    pixels[i] = colour;
                    break;
                default:
                    pixels[i] = random();
                    break;
            }
        }
    }
    return pixels;
}

TEST(PixelRows, AlphaRowMixesLikeTheDefinitionForEveryAlphaAndChannelValue) {
    // Pixel k of a row pairs source value k % 256 with destination value
    // k / 256 in every channel (each through its own one-to-one map), so
    // 256 rows, one an alpha, try every alpha, source and destination value.
    std::vector<uint32> src(65536), dst(65536), expected, got;
    for (uint32 a = 0; a < 256; a++) {
        for (uint32 k = 0; k < 65536; k++) {
            const uint8 s = uint8(k), d = uint8(k >> 8);
            src[k] = Pixel(s, uint8(255 - s), uint8(s ^ 0x5A), uint8(a));
            dst[k] = Pixel(uint8(d ^ 0xA5), d, uint8(255 - d), d);
        }
        expected = dst;
        painter::AlphaRowScalar(expected.data(), src.data(), 65536);
        for (const Kernel& kernel : kernels()) {
            // Each instruction set's AlphaRow (the dispatched one is one of them).
            if (kernel.name.rfind("AlphaRow ", 0) != 0)
                continue;
            got = dst;
            kernel.fast(got.data(), src.data(), 65536);
            const auto wrong = std::mismatch(got.begin(), got.end(), expected.begin());
            ASSERT_TRUE(wrong.first == got.end())
                << kernel.name << ", alpha " << a << ": pixel " << (wrong.first - got.begin())
                << " is " << std::hex << *wrong.first << " instead of " << *wrong.second;
        }
    }
}

TEST(PixelRows, KernelsEqualTheirDefinitionsAtEveryWidthAndAlignment) {
    // Every width up to 70 and the meter's 300 around it, from every offset
    // within a vector; pixels just before and after the row must stay.
    std::vector<int32> widths;
    for (int32 w = 0; w <= 70; w++)
        widths.push_back(w);
    widths.insert(widths.end(), {299, 300, 301});
    constexpr int32 GUARD = 9;
    std::mt19937 random(300);
    for (const Kernel& kernel : kernels()) {
        for (int32 width : widths) {
            for (int32 offset = 0; offset < 8; offset++) {
                const size_t size = size_t(width + offset + 2 * GUARD);
                const std::vector<uint32> src = mixed_pixels(size, random);
                const std::vector<uint32> dst = mixed_pixels(size, random);
                std::vector<uint32> expected = dst, got = dst;
                kernel.definition(expected.data() + GUARD + offset, src.data() + GUARD, width);
                kernel.fast(got.data() + GUARD + offset, src.data() + GUARD, width);
                ASSERT_EQ(got, expected)
                    << kernel.name << ", width " << width << ", offset " << offset;
            }
        }
    }
}

TEST(PixelRows, OverRowOntoEqualsACopyThenOverRowAtEveryWidthAndAlignment) {
    using Onto = std::function<void(uint32*, const uint32*, const uint32*, int32)>;
    std::vector<std::pair<std::string, Onto>> paths{{"dispatched", painter::OverRowOnto},
                                                    {"scalar", painter::OverRowOntoScalar}};
    for (painter::RowIsa isa : {painter::RowIsa::kSse2, painter::RowIsa::kAvx2}) {
        if (painter::RowIsaSupported(isa))
            paths.push_back({isa == painter::RowIsa::kSse2 ? "sse2" : "avx2",
                             [isa](uint32* d, const uint32* u, const uint32* s, int32 n) {
                                 painter::OverRowOntoOn(isa, d, u, s, n);
                             }});
    }
    constexpr int32 GUARD = 9;
    std::mt19937 random(301);
    for (const auto& [name, onto] : paths) {
        for (int32 width = 0; width <= 301; width += width < 70 ? 1 : 115) {
            for (int32 offset = 0; offset < 8; offset++) {
                const size_t size = size_t(width + offset + 2 * GUARD);
                const std::vector<uint32> src = mixed_pixels(size, random);
                const std::vector<uint32> under = mixed_pixels(size, random);
                const std::vector<uint32> dst = mixed_pixels(size, random);
                std::vector<uint32> expected = dst, got = dst;
                std::copy_n(under.begin() + GUARD, width, expected.begin() + GUARD + offset);
                painter::OverRowScalar(expected.data() + GUARD + offset, src.data() + GUARD, width);
                onto(got.data() + GUARD + offset, under.data() + GUARD, src.data() + GUARD, width);
                ASSERT_EQ(got, expected) << name << ", width " << width << ", offset " << offset;
            }
        }
    }
}

// An image of mixed pixels, and the same frame drawn two ways.
struct LayCase {
    const char* name;
    drawing_mode mode;
    bool hasAlpha;
    BRect area;  // in the image
    int32 left, top;
};

TEST(ImageRuns, LayGivesTheSamePixelsAsDrawBitmap) {
    constexpr int32 W = 37, H = 9;
    const LayCase cases[] = {
        {"over, whole image", B_OP_OVER, true, BRect(0, 0, W - 1, H - 1), 0, 0},
        {"alpha, whole image", B_OP_ALPHA, true, BRect(0, 0, W - 1, H - 1), 0, 0},
        {"alpha without alpha: copied", B_OP_ALPHA, false, BRect(0, 0, W - 1, H - 1), 0, 0},
        {"copy", B_OP_COPY, true, BRect(0, 0, W - 1, H - 1), 0, 0},
        {"a mode it does not mix by: over", B_OP_INVERT, true, BRect(0, 0, W - 1, H - 1), 0, 0},
        {"over, part of the image", B_OP_OVER, true, BRect(5, 2, 30, 6), 0, 0},
        {"alpha, one column", B_OP_ALPHA, true, BRect(17, 0, 17, H - 1), 0, 0},
        {"over, moved right and down", B_OP_OVER, true, BRect(0, 0, W - 1, H - 1), 7, 3},
        {"alpha, moved left and up, off the edge", B_OP_ALPHA, true, BRect(0, 0, W - 1, H - 1), -9,
         -4},
        {"over, area larger than the image", B_OP_OVER, true, BRect(-20, -20, 200, 200), 2, 1},
        {"alpha, entirely off the destination", B_OP_ALPHA, true, BRect(0, 0, W - 1, H - 1), 500,
         0},
    };
    std::mt19937 random(37);
    for (const LayCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32> pixels = mixed_pixels(W * H, random);
        PixelSpan image{reinterpret_cast<uint8*>(pixels.data()), W, H, W * 4};
        painter::ImageRuns runs;
        ASSERT_TRUE(runs.Build(image, c.mode, c.hasAlpha));

        const std::vector<uint32> under = mixed_pixels(W * H, random);
        const auto fill = [&under](GuardedSpan& target) {
            for (int32 y = 0; y < H; y++) {
                for (int32 x = 0; x < W; x++)
                    target.Set(x, y, under[size_t(y * W + x)]);
            }
        };
        GuardedSpan drawn(W, H);
        fill(drawn);
        DrawState state;
        state.clip = drawn.span.Bounds();
        state.mode = c.mode;
        BRect to = c.area;
        to.OffsetBy(float(c.left), float(c.top));
        painter::DrawBitmap(drawn.span, state, image, c.hasAlpha, c.area, to);

        for (painter::RowIsa isa : {painter::RowIsa::kSse2, painter::RowIsa::kAvx2}) {
            if (!painter::RowIsaSupported(isa))
                continue;
            SCOPED_TRACE(isa == painter::RowIsa::kSse2 ? "sse2" : "avx2");
            GuardedSpan laid(W, H);
            fill(laid);
            runs.LayOn(isa, laid.span, c.left, c.top, image, c.area);
            for (int32 y = 0; y < H; y++) {
                for (int32 x = 0; x < W; x++)
                    ASSERT_EQ(laid.At(x, y), drawn.At(x, y)) << "pixel " << x << "," << y;
            }
            EXPECT_TRUE(laid.GuardIntact());
        }
    }
}

TEST(ImageRuns, KeptPixelsMakeNoRunsAndAnEmptyImageNone) {
    // Two transparent stretches split each row of an over image into three runs.
    std::vector<uint32> pixels(10 * 2, Pixel(1, 2, 3));
    for (int32 y = 0; y < 2; y++) {
        pixels[size_t(y * 10 + 2)] = pixels[size_t(y * 10 + 3)] = B_TRANSPARENT_MAGIC_RGBA32;
        pixels[size_t(y * 10 + 7)] = B_TRANSPARENT_MAGIC_RGBA32;
    }
    PixelSpan image{reinterpret_cast<uint8*>(pixels.data()), 10, 2, 40};
    painter::ImageRuns runs;
    ASSERT_TRUE(runs.Build(image, B_OP_OVER));
    EXPECT_EQ(runs.CountRuns(), 6u);
    // In alpha mode, B_TRANSPARENT_MAGIC_RGBA32 has alpha 0: still left out.
    ASSERT_TRUE(runs.Build(image, B_OP_ALPHA));
    EXPECT_EQ(runs.CountRuns(), 6u);

    ASSERT_TRUE(runs.Build(PixelSpan{}, B_OP_OVER));
    EXPECT_EQ(runs.CountRuns(), 0u);
    GuardedSpan target(3, 3, 7);
    runs.Lay(target.span, 0, 0, image, image.Bounds());  // laid nothing: sorted as empty
    EXPECT_EQ(target.At(0, 0), 7u);
}

}  // namespace
