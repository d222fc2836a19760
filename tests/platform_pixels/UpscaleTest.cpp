// The upscaler: the bilinear weights on pixel centres with the edges
// repeated, against a direct two-dimensional definition of the same filter;
// and scaling only the parts a change reaches gives the picture scaling the
// whole image gives, which is what the drivers rely on for dirty regions.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "interface/Upscale.h"

namespace {

struct Image {
    int32 width;
    int32 height;
    std::vector<uint32> pixels;

    PixelSpan Span() { return {reinterpret_cast<uint8*>(pixels.data()), width, height, width * 4}; }
};

Image random_image(int32 width, int32 height, unsigned seed) {
    std::mt19937 random(seed);
    Image image{width, height, std::vector<uint32>(size_t(width) * size_t(height))};
    for (uint32& pixel : image.pixels) {
        pixel = random();
    }
    return image;
}

// Output pixel o of a factor-n scale lies at (2o + 1 - n) / (2n) in source
// pixels: the two source pixels around it (clamped) and the weight of the
// second, in 1/(2n).
struct Tap {
    int32 first;
    int32 second;
    int32 weight;
};
Tap tap(int32 o, int32 n, int32 size) {
    const int32 position = 2 * o + 1 - n;  // in 1/(2n) source pixels
    int32 first = position >= 0 ? position / (2 * n) : -1;
    const int32 weight = position - first * 2 * n;
    return {std::clamp(first, 0, size - 1), std::clamp(first + 1, 0, size - 1), weight};
}

// The filter written out in two dimensions, one output pixel at a time.
uint32 defined_pixel(const Image& source, int32 n, int32 x, int32 y) {
    const Tap across = tap(x, n, source.width);
    const Tap down = tap(y, n, source.height);
    const int32 whole = 2 * n;
    uint32 result = 0;
    for (int32 shift = 0; shift < 32; shift += 8) {
        auto at = [&](int32 px, int32 py) {
            return int32((source.pixels[size_t(py) * size_t(source.width) + size_t(px)] >> shift) &
                         0xff);
        };
        const int32 top = (whole - across.weight) * at(across.first, down.first) +
                          across.weight * at(across.second, down.first);
        const int32 bottom = (whole - across.weight) * at(across.first, down.second) +
                             across.weight * at(across.second, down.second);
        const int32 sum = (whole - down.weight) * top + down.weight * bottom;
        result |= uint32((sum + whole * whole / 2) / (whole * whole)) << shift;
    }
    return result;
}

TEST(UpscaleTest, EachFactorGivesTheBilinearPictureWithTheEdgesRepeated) {
    // Odd sizes and a width past a vector's length leave loop tails.
    for (int32 n = 2; n <= painter::kMaxUpscale; ++n) {
        for (auto [width, height] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{37, 5}}) {
            Image source = random_image(width, height, unsigned(n * 100 + width));
            const std::vector<uint32> scaled = painter::upscale_image(source.Span(), n);
            ASSERT_EQ(scaled.size(), size_t(width * n) * size_t(height * n));
            int wrong = 0;
            for (int32 y = 0; y < height * n; ++y) {
                for (int32 x = 0; x < width * n; ++x) {
                    wrong += scaled[size_t(y) * size_t(width * n) + size_t(x)] !=
                             defined_pixel(source, n, x, y);
                }
            }
            EXPECT_EQ(wrong, 0) << "factor " << n << ", " << width << "x" << height;
        }
    }
}

TEST(UpscaleTest, AnEdgeBetweenTwoGreysBlendsByTheFixedWeights) {
    // Grey 0 beside grey 255, factor 2: quarter steps, rounded to nearest.
    Image source{2, 1, {0xff000000u, 0xffffffffu}};
    const std::vector<uint32> scaled = painter::upscale_image(source.Span(), 2);
    const uint32 expected[] = {0xff000000u, 0xff404040u, 0xffbfbfbfu, 0xffffffffu};
    for (int32 y = 0; y < 2; ++y) {
        for (int32 x = 0; x < 4; ++x) {
            EXPECT_EQ(scaled[size_t(y) * 4 + size_t(x)], expected[x]) << x << "," << y;
        }
    }
}

TEST(UpscaleTest, ScalingWhatAChangeReachesGivesTheWholePictureOfTheNewImage) {
    struct Change {
        clipping_rect rect;
    };
    const Change changes[] = {
        {{10, 4, 12, 6}},  // inside
        {{0, 0, 0, 0}},    // a corner
        {{29, 0, 29, 9}},  // the right edge, top to bottom
        {{5, 9, 20, 9}},   // the bottom row
    };
    for (int32 n = 1; n <= painter::kMaxUpscale; ++n) {
        for (const Change& change : changes) {
            Image before = random_image(30, 10, 7);
            Image after = before;
            std::mt19937 random(11);
            for (int32 y = change.rect.top; y <= change.rect.bottom; ++y) {
                for (int32 x = change.rect.left; x <= change.rect.right; ++x) {
                    after.pixels[size_t(y) * 30 + size_t(x)] = random();
                }
            }
            Image shown{30 * n, 10 * n, painter::upscale_image(before.Span(), n)};
            painter::Upscaler upscaler(n, 30);
            upscaler.Scale(after.Span(), painter::upscale_affected(change.rect, 30, 10),
                           shown.Span());
            EXPECT_EQ(shown.pixels, painter::upscale_image(after.Span(), n))
                << "factor " << n << ", change at " << change.rect.left << "," << change.rect.top;
        }
    }
}

}  // namespace
