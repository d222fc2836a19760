// The built-in images from the generator to the meter: tools/dialgen paints them, keeps
// them as PNG files beside itself, and the build turns those into the byte arrays that
// the meter links in. A change to the generator that is not followed by painting the
// PNGs again fails here, and so would arrays that are not the PNGs' pixels.
// Paint them again with: dialgen --art-dir tools/dialgen
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <functional>

#include "PngFile.h"
#include "TempDir.h"
#include "drawing/DialArt.h"
#include "drawing/DialImages.h"
#include "tools/dialgen/ArrayWriter.h"
#include "tools/dialgen/RgbPng.h"

namespace {

const std::string kArtDir = VU_SOURCE_DIR "/tools/dialgen";

struct BuiltIn {
    const char* name;
    const unsigned char* array;
    std::function<dial_art::RgbImage(double)> paint;
};

const BuiltIn kBuiltIns[] = {{"ScaleBits", ScaleBits, dial_art::PaintScale},
                             {"CoverBits", CoverBits, dial_art::PaintCover}};

// The PNG's pixels as red, green, blue bytes, through SDL2_image: another decoder than
// the build's, so that the file holds these pixels for any reader.
std::vector<uint8_t> DecodeElsewhere(const std::string& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) {
        ADD_FAILURE() << path << ": " << IMG_GetError();
        return {};
    }
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    std::vector<uint8_t> bytes;
    for (int y = 0; rgb && y < rgb->h; ++y) {
        const auto* row = static_cast<const uint8_t*>(rgb->pixels) + y * rgb->pitch;
        bytes.insert(bytes.end(), row, row + 3 * rgb->w);
    }
    SDL_FreeSurface(rgb);
    return bytes;
}

TEST(BuiltInImages, TheArraysHoldThePngsPixels) {
    for (const BuiltIn& image : kBuiltIns) {
        SCOPED_TRACE(image.name);
        const std::vector<uint8_t> decoded = DecodeElsewhere(kArtDir + "/" + image.name + ".png");
        ASSERT_EQ(decoded.size(), size_t(kDialImageBytes));
        EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), image.array));
    }
}

TEST(BuiltInImages, ThePngsAreTheGeneratorsOutput) {
    for (const BuiltIn& image : kBuiltIns) {
        SCOPED_TRACE(image.name);
        dialgen::RgbPixels committed;
        std::string error;
        ASSERT_TRUE(dialgen::ReadRgbPng(kArtDir + "/" + image.name + ".png", &committed, &error))
            << error;
        EXPECT_EQ(committed.width, kDialImageWidth);
        EXPECT_EQ(committed.height, kDialImageHeight);
        EXPECT_TRUE(committed.bytes == image.paint(1).bytes());
    }
}

TEST(ArtPng, ReadsBackEveryByteItWrote) {
    TempDir dir;
    dialgen::RgbPixels written{
        3, 2, {0, 1, 2, 253, 254, 255, 7, 7, 7, 255, 255, 255, 0, 0, 0, 128, 64, 32}};
    std::string error;
    ASSERT_TRUE(dialgen::WriteRgbPng(written, dir / "art.png", &error)) << error;
    dialgen::RgbPixels read;
    ASSERT_TRUE(dialgen::ReadRgbPng(dir / "art.png", &read, &error)) << error;
    EXPECT_EQ(read.width, 3);
    EXPECT_EQ(read.height, 2);
    EXPECT_EQ(read.bytes, written.bytes);
}

// Any other kind of PNG could come out with other bytes (alpha laid over a background,
// 16-bit values rounded): the build stops instead.
TEST(ArtPng, RefusesFilesThatAreNotPlain8BitRgb) {
    TempDir dir;
    auto write_as = [&](const std::string& leaf, png_uint_32 format) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = 4;
        image.height = 4;
        image.format = format;
        image.colormap_entries = 1;
        // Colour-mapped pixels are indices: all of them the one entry.
        const bool mapped = (format & PNG_FORMAT_FLAG_COLORMAP) != 0;
        std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image), mapped ? 0 : 200);
        std::vector<uint8_t> colormap(PNG_IMAGE_COLORMAP_SIZE(image), 100);
        EXPECT_TRUE(png_image_write_to_file(&image, (dir / leaf).c_str(), 0, pixels.data(), 0,
                                            colormap.data()))
            << image.message;
    };
    write_as("grey.png", PNG_FORMAT_GRAY);
    write_as("palette.png", PNG_FORMAT_RGB_COLORMAP);
    write_as("deep.png", PNG_FORMAT_LINEAR_RGB);
    write_png(dir / "alpha.png", 4, 4, [](int, int) { return 0xff808080u; });
    dir.Write("text.png", {'n', 'o', 't', ' ', 'a', ' ', 'P', 'N', 'G'});
    for (const char* leaf :
         {"grey.png", "palette.png", "deep.png", "alpha.png", "text.png", "missing.png"}) {
        SCOPED_TRACE(leaf);
        dialgen::RgbPixels read;
        std::string error;
        EXPECT_FALSE(dialgen::ReadRgbPng(dir / leaf, &read, &error));
        EXPECT_NE(error.find(leaf), std::string::npos) << error;
        EXPECT_TRUE(read.bytes.empty());
    }
}

TEST(ArtArrays, SourceDeclaresTheArrayAndSaysWhereItCameFrom) {
    const std::vector<uint8_t> bytes(size_t(kDialImageBytes), 0xff);
    const std::string text = dialgen::ArraySource("CoverBits", bytes, "CoverBits.png");
    EXPECT_NE(text.find("from CoverBits.png; do not edit"), std::string::npos);
    EXPECT_NE(text.find("#include \"drawing/DialImages.h\""), std::string::npos);
    EXPECT_NE(text.find("const unsigned char CoverBits[90000] = {\n0xff,"), std::string::npos);
    int count = 0;
    for (size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 90000);
}

}  // namespace
