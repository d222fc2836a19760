// vutool frame, run as a skin author runs it: the frame it writes shows the
// needles where the meter's renderer puts them, over the author's images, and
// a file the meter cannot use is reported in the meter's words and replaced
// the way the meter replaces it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "PngFile.h"
#include "TempDir.h"
#include "interface/Upscale.h"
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
        {"--background wide.png",
         "vutool: ERR: The background bitmap width is wrong.  It must be 300 pixels.\n"},
        {"--background tall.png",
         "vutool: ERR: The background bitmap height is wrong.  It must be 100 pixels\n"},
        {"--background missing.png",
         "vutool: BogusFile: Sorry, can't open the background file.  It doesn't contain a "
         "readable bitmap. \n"},
        {"--foreground text.png",
         "vutool: BogusFile: Sorry, can't open the foreground file.  It doesn't contain a "
         "readable bitmap.\n"},
        // The built-in cover that replaces it is laid with white as transparent.
        {"--foreground wide.png --no-white-transparent",
         "vutool: ERR: The foreground bitmap width is wrong.  It must be 300 pixels.\n"},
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

// --scale N: the frame of the same needles, scaled up by the filter a
// scaled meter window shows it with.
TEST_F(VutoolFrame, ScaleWritesTheFrameScaledUpByTheWindowsFilter) {
    ASSERT_EQ(Run("frame --left 0.3 --right 0.8 --needle 200,40,0 -o small.png").status, 0);
    const Frame small = Written("small.png");
    ASSERT_EQ(small.width, 300);
    std::vector<uint32> bgra(300 * 100);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 300; ++x) {
            const Rgb c = small.At(x, y);
            bgra[size_t(y) * 300 + size_t(x)] =
                0xff000000u | uint32(c.r) << 16 | uint32(c.g) << 8 | uint32(c.b);
        }
    }
    for (int n : {2, 3}) {
        SCOPED_TRACE("--scale " + std::to_string(n));
        ToolResult run = Run("frame --left 0.3 --right 0.8 --needle 200,40,0 --scale " +
                             std::to_string(n) + " -o big.png -y");
        ASSERT_EQ(run.status, 0) << run.err;
        const Frame big = Written("big.png");
        ASSERT_EQ(big.width, 300 * n);
        ASSERT_EQ(big.height, 100 * n);
        const PixelSpan source{reinterpret_cast<uint8*>(bgra.data()), 300, 100, 300 * 4};
        const std::vector<uint32> expected = painter::upscale_image(source, n);
        int wrong = 0;
        for (int y = 0; y < big.height; ++y) {
            for (int x = 0; x < big.width; ++x) {
                const uint32 p = expected[size_t(y) * size_t(big.width) + size_t(x)];
                wrong +=
                    big.At(x, y) != Rgb{int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)};
            }
        }
        EXPECT_EQ(wrong, 0);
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
        "--left 0.5 --right 0.5 --scale 1.5 -o out.png",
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
