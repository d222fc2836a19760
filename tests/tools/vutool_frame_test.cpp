// vutool frame, run as a skin author runs it: the frame it writes shows the
// needles where the meter's renderer puts them, over the author's images, and
// a file the meter cannot use is reported in the meter's words and replaced
// the way the meter replaces it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "PngFile.h"
#include "TempDir.h"
#include "drawing/DialArt.h"
#include "tests/tools/ToolRun.h"

namespace {

constexpr uint32_t kOpaqueWhite = 0xffffffff;
constexpr uint32_t kClearWhite = 0x00ffffff;  // white, alpha 0

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// A frame as vutool wrote it; empty when there is no readable file or it is
// not 8-bit RGB without alpha.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    Rgb At(int x, int y) const {
        const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return {p[0], p[1], p[2]};
    }
    bool operator==(const Frame&) const = default;
};

Frame read_frame(const std::string& path) {
    Frame frame;
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) {
        return frame;
    }
    if (loaded->format->format == SDL_PIXELFORMAT_RGB24) {
        frame.width = loaded->w;
        frame.height = loaded->h;
        const auto* bits = static_cast<const uint8_t*>(loaded->pixels);
        for (int y = 0; y < loaded->h; ++y) {
            frame.rgb.insert(frame.rgb.end(), bits + y * loaded->pitch,
                             bits + y * loaded->pitch + 3 * loaded->w);
        }
    }
    SDL_FreeSurface(loaded);
    return frame;
}

class VutoolFrame : public testing::Test {
protected:
    // A plain white face and a cover that is white everywhere with alpha 0:
    // see-through whichever way it is laid.
    void SetUp() override {
        write_png(dir / "white.png", 300, 100, [](int, int) { return kOpaqueWhite; });
        write_png(dir / "clear.png", 300, 100, [](int, int) { return kClearWhite; });
    }

    ToolResult Run(const std::string& args) { return run_vutool(dir.path(), args); }
    Frame Written(const std::string& leaf = "out.png") { return read_frame(dir / leaf); }

    TempDir dir;
};

TEST_F(VutoolFrame, NeedlesEndAtTheirTipsOverTheUsersImages) {
    // The tips the renderer computes for each position (left, right).
    struct Case {
        const char* position;
        int left_x, left_y, right_x, right_y;
    };
    const Case cases[] = {
        {"0", 17, 38, 167, 38},     {"0.25", 43, 21, 193, 21}, {"0.5", 74, 15, 224, 15},
        {"0.75", 105, 21, 254, 21}, {"1", 131, 38, 280, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("position ") + c.position);
        const std::string p = c.position;
        // Relative names: the user's files are found from the working directory.
        ToolResult run = Run("frame --left " + p + " --right " + p +
                             " --background white.png --foreground clear.png -o out.png -y");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        Frame frame = Written();
        ASSERT_EQ(frame.width, 300) << "an 8-bit RGB PNG without alpha";
        ASSERT_EQ(frame.height, 100);
        // The line may stop a pixel or two short of the tip (the diagonal at
        // rest does); at least one pixel near the tip takes half the needle.
        for (auto [tx, ty] : {std::pair{c.left_x, c.left_y}, std::pair{c.right_x, c.right_y}}) {
            int darkest = 255;
            for (int y = ty - 2; y <= ty + 2; ++y) {
                for (int x = tx - 2; x <= tx + 2; ++x) {
                    darkest = std::min(darkest, frame.At(x, y).r);
                }
            }
            EXPECT_LE(darkest, 127) << "near (" << tx << ", " << ty << ")";
            EXPECT_EQ(frame.At(tx, ty - 4), (Rgb{255, 255, 255})) << "nothing beyond the tip";
        }
    }
}

TEST_F(VutoolFrame, StraightUpNeedleCoversTwoColumnsAtHalfWeight) {
    ToolResult run =
        Run("frame --left 0.5 --right 0.5 --background white.png "
            "--foreground clear.png -o out.png -y");
    ASSERT_EQ(run.status, 0) << run.err;
    Frame frame = Written();
    ASSERT_EQ(frame.width, 300);
    for (int y = 15; y <= 95; ++y) {
        SCOPED_TRACE("row " + std::to_string(y));
        for (int pivot : {74, 224}) {
            EXPECT_EQ(frame.At(pivot, y), (Rgb{127, 127, 127}));
            EXPECT_EQ(frame.At(pivot - 1, y), (Rgb{127, 127, 127}));
            EXPECT_EQ(frame.At(pivot + 1, y), (Rgb{255, 255, 255}));
            EXPECT_EQ(frame.At(pivot - 2, y), (Rgb{255, 255, 255}));
        }
    }
    EXPECT_EQ(frame.At(74, 14), (Rgb{255, 255, 255}));
}

TEST_F(VutoolFrame, NeedleColourComesFromTheCommandLine) {
    ToolResult run =
        Run("frame --left 0.5 --right 0.5 --needle 255,0,0 --background white.png "
            "--foreground clear.png -o out.png -y");
    ASSERT_EQ(run.status, 0) << run.err;
    Frame frame = Written();
    ASSERT_EQ(frame.width, 300);
    EXPECT_EQ(frame.At(74, 50), (Rgb{255, 127, 127}));
    EXPECT_EQ(frame.At(223, 50), (Rgb{255, 127, 127}));
}

TEST_F(VutoolFrame, ForegroundIsLaidByWhiteOrByItsAlpha) {
    // A mid-grey face under a cover that is clear white but for three pixels.
    write_png(dir / "grey.png", 300, 100, [](int, int) { return 0xff808080u; });
    write_png(dir / "cover.png", 300, 100, [](int x, int y) -> uint32_t {
        if (y == 10 && x == 10)
            return 0xffff0000u;  // opaque red
        if (y == 10 && x == 20)
            return 0xffffffffu;  // opaque white
        if (y == 10 && x == 30)
            return 0x80000000u;  // half-transparent black
        return kClearWhite;
    });
    struct Case {
        const char* option;
        Rgb clear, red, white, half_black;
    };
    const Case cases[] = {
        // Pure white is see-through whatever its alpha; every other pixel is
        // copied, alpha or not.
        {"", {128, 128, 128}, {255, 0, 0}, {128, 128, 128}, {0, 0, 0}},
        // Every pixel by its own alpha.
        {"--no-white-transparent", {128, 128, 128}, {255, 0, 0}, {255, 255, 255}, {64, 64, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        ToolResult run = Run(std::string("frame --left 0 --right 0 --background grey.png "
                                         "--foreground cover.png ") +
                             c.option + " -o out.png -y");
        ASSERT_EQ(run.status, 0) << run.err;
        Frame frame = Written();
        ASSERT_EQ(frame.width, 300);
        EXPECT_EQ(frame.At(50, 50), c.clear);
        EXPECT_EQ(frame.At(10, 10), c.red);
        EXPECT_EQ(frame.At(20, 10), c.white);
        const Rgb half = frame.At(30, 10);
        EXPECT_NEAR(half.r, c.half_black.r, 1) << half;
        EXPECT_NEAR(half.g, c.half_black.g, 1) << half;
    }
}

TEST_F(VutoolFrame, UnusableImagesAreReportedAndReplacedByTheBuiltInOnes) {
    write_png(dir / "wide.png", 301, 100, [](int, int) { return kOpaqueWhite; });
    write_png(dir / "tall.png", 300, 101, [](int, int) { return kOpaqueWhite; });
    dir.Write("text.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});

    ToolResult builtin = Run("frame --left 0.3 --right 0.8 -o builtin.png");
    ASSERT_EQ(builtin.status, 0) << builtin.err;
    EXPECT_EQ(builtin.err, "");
    const Frame expected = Written("builtin.png");
    ASSERT_EQ(expected.width, 300);

    struct Case {
        const char* option;
        const char* stderr_text;
    };
    const Case cases[] = {
        // The meter's alert, then the file's own size.
        {"--background wide.png",
         "vutool: ERR: The background bitmap width is wrong.  It must be 300 pixels.\n"
         "vutool: wide.png is 301 by 100 pixels\n"},
        {"--background tall.png",
         "vutool: ERR: The background bitmap height is wrong.  It must be 100 pixels\n"
         "vutool: tall.png is 300 by 101 pixels\n"},
        // The meter's alert, then why the file could not be read.
        {"--background missing.png",
         "vutool: BogusFile: Sorry, can't open the background file.  It doesn't contain a "
         "readable bitmap. \n"
         "vutool: missing.png: No such file or directory\n"},
        {"--foreground text.png",
         "vutool: BogusFile: Sorry, can't open the foreground file.  It doesn't contain a "
         "readable bitmap.\n"
         "vutool: text.png: not an image the meter reads (PNG, JPEG, BMP, GIF, TGA, TIFF, WebP, "
         "PNM)\n"},
        // The built-in cover that replaces it is laid with white as transparent.
        {"--foreground wide.png --no-white-transparent",
         "vutool: ERR: The foreground bitmap width is wrong.  It must be 300 pixels.\n"
         "vutool: wide.png is 301 by 100 pixels\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        std::filesystem::remove(dir / "out.png");
        ToolResult run =
            Run(std::string("frame --left 0.3 --right 0.8 ") + c.option + " -o out.png -y");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.stderr_text);
        EXPECT_TRUE(Written() == expected) << "the frame shows the built-in image";
    }
}

// --scale S: the meter drawn at that size, not enlarged: the cover's plate
// is the cover painted at S pixel for pixel, its windows show the dial
// painted at S but where the needles lie, and a needle, S pixels wide,
// covers whole pixels in its own colour.
TEST_F(VutoolFrame, ScaleDrawsTheMeterAtThatSize) {
    for (double scale : {1.5, 2.0, 3.0}) {
        SCOPED_TRACE("--scale " + std::to_string(scale));
        char args[128];
        std::snprintf(args, sizeof args,
                      "frame --left 0.3 --right 0.8 --needle 200,40,0 --scale %g -o big.png -y",
                      scale);
        const ToolResult run = Run(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const Frame big = Written("big.png");
        const dial_art::RgbImage face = dial_art::PaintScale(scale);
        const dial_art::RgbImage cover = dial_art::PaintCover(scale);
        ASSERT_EQ(big.width, face.width());
        ASSERT_EQ(big.height, face.height());
        int plate_wrong = 0, face_changed = 0, needle_full = 0;
        for (int y = 0; y < big.height; ++y) {
            for (int x = 0; x < big.width; ++x) {
                const uint8_t* c = cover.at(x, y);
                const uint8_t* f = face.at(x, y);
                const Rgb shown = big.At(x, y);
                if (c[0] != 255 || c[1] != 255 || c[2] != 255) {
                    plate_wrong += shown != Rgb{c[0], c[1], c[2]};
                } else if (shown != Rgb{f[0], f[1], f[2]}) {
                    ++face_changed;
                    needle_full += shown == Rgb{200, 40, 0};
                }
            }
        }
        EXPECT_EQ(plate_wrong, 0);
        // Two needles of about 80 - 15 visible pixels' length, S + 1 pixels
        // across.
        EXPECT_LT(face_changed, 2 * 70 * scale * (scale + 2));
        EXPECT_GT(needle_full, scale >= 2 ? 2 * 30 * scale : 0);
    }
}

// A skin with companions drawn larger (NAME@2x.png, NAME@3x.png) is shown
// at a scale from the nearest companion at or above it, brought down where
// larger; with none that large, from the largest below; a companion of the
// wrong size is passed over. Each here is one flat colour.
TEST_F(VutoolFrame, ASkinsCompanionIsChosenByTheScale) {
    write_png(dir / "face.png", 300, 100, [](int, int) { return 0xff102030u; });
    write_png(dir / "face@2x.png", 600, 200, [](int, int) { return 0xff405060u; });
    write_png(dir / "face@3x.png", 900, 300, [](int, int) { return 0xff708090u; });
    write_png(dir / "face@1.5x.png", 400, 150, [](int, int) { return 0xffa0b0c0u; });  // wrong
    struct Case {
        double scale;
        Rgb face;
    };
    const Case cases[] = {
        {1, {0x10, 0x20, 0x30}}, {1.25, {0x40, 0x50, 0x60}}, {1.5, {0x40, 0x50, 0x60}},
        {2, {0x40, 0x50, 0x60}}, {2.5, {0x70, 0x80, 0x90}},  {3, {0x70, 0x80, 0x90}},
        {4, {0x70, 0x80, 0x90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("--scale " + std::to_string(c.scale));
        char args[128];
        std::snprintf(args, sizeof args,
                      "frame --left 0 --right 0 --background face.png --scale %g -o out.png -y",
                      c.scale);
        const ToolResult run = Run(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const Frame frame = Written();
        // Inside the left window, clear of the needle at rest.
        EXPECT_EQ(frame.At(int(120 * c.scale), int(30 * c.scale)), c.face);
    }
}

TEST_F(VutoolFrame, BadArgumentsAreUsageErrorsAndWriteNothing) {
    const char* cases[] = {
        "--left 0.5 --right 0.5",              // no -o
        "--left 0.5 -o out.png",               // no --right
        "--left 1.5 --right 0.5 -o out.png",   // out of 0..1
        "--left 0.5 --right -0.1 -o out.png",  //
        "--left half --right 0.5 -o out.png",  // not a number
        "--left 0.5 --right 0.5 --needle 256,0,0 -o out.png",
        "--left 0.5 --right 0.5 --needle 1,2 -o out.png",
        "--left 0.5 --right 0.5 --needle 1,2,3,4 -o out.png",
        "--left 0.5 --right 0.5 --shiny -o out.png",  // unknown option
        "--left 0.5 --right 0.5 -o",                  // -o without a name
        "--left 0.5 --right 0.5 --scale 0 -o out.png",
        "--left 0.5 --right 0.5 --scale 5 -o out.png",
        "--left 0.5 --right 0.5 --scale 1.3 -o out.png",
    };
    for (const char* args : cases) {
        SCOPED_TRACE(args);
        ToolResult run = Run(std::string("frame ") + args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("usage: vutool frame"), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.png"));
    }
}

TEST_F(VutoolFrame, AnUnwritableOutputFails) {
    ToolResult run = Run("frame --left 0 --right 0 -o no-such-dir/out.png");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot write no-such-dir/out.png"), std::string::npos) << run.err;
}

}  // namespace
