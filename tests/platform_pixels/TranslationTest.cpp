// Image decoding: the same picture in every format gives the same pixels;
// cut, corrupt, foreign and oversized files give null and never crash.
// Fixtures are made at test time with /usr/bin/convert from a picture written
// here, in a fresh temporary directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ExifJpeg.h"
#include "interface/Bitmap.h"
#include "storage/Entry.h"
#include "tests/platform_pixels/PixelFixture.h"
#include "translation/ImageHeader.h"
#include "translation/TranslationUtils.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 5, kHeight = 3;
// Straight R, G, B, A; the opaque picture uses 255 for every alpha.
constexpr uint8 kPicture[kHeight][kWidth][4] = {
    {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}, {255, 255, 0, 255}, {10, 20, 30, 200}},
    {{0, 0, 0, 255}, {255, 255, 255, 64}, {128, 64, 32, 255}, {60, 2, 140, 255}, {250, 128, 7, 1}},
    {{90, 90, 90, 255},
     {0, 200, 200, 255},
     {200, 0, 200, 32},
     {17, 170, 85, 255},
     {255, 128, 0, 255}},
};

std::vector<uint8> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const std::vector<uint8>& data) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

class Translation : public testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/bin/convert", X_OK) != 0)
            GTEST_SKIP() << "no /usr/bin/convert";
        char pattern[] = "/tmp/vu-pixels-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fDir = pattern;
        std::string ppm = "P6\n5 3\n255\n",
                    pam =
                        "P7\nWIDTH 5\nHEIGHT 3\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
        for (auto& row : kPicture)
            for (auto& p : row) {
                ppm.append(reinterpret_cast<const char*>(p), 3);
                pam.append(reinterpret_cast<const char*>(p), 4);
            }
        std::ofstream(fDir / "picture.ppm", std::ios::binary) << ppm;
        std::ofstream(fDir / "picture.pam", std::ios::binary) << pam;
        WriteTga("top.tga", 2, 0x20, false);
        WriteTga("bottom.tga", 2, 0x00, false);
        WriteTga("rle.tga", 10, 0x20, false);
        WriteTga("alpha.tga", 2, 0x28, true);
    }
    void TearDown() override {
        if (!fDir.empty())
            fs::remove_all(fDir);
    }

    // TGA written by hand: ImageMagick here stores rows in the opposite order
    // to the one its header states. Type 2 is raw, 10 run-length coded (one
    // pixel a packet); descriptor 0x20 means the first row is the top one.
    void WriteTga(const char* name, uint8 type, uint8 descriptor, bool alpha) {
        std::vector<uint8> tga = {0,
                                  0,
                                  type,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  kWidth,
                                  0,
                                  kHeight,
                                  0,
                                  uint8(alpha ? 32 : 24),
                                  descriptor};
        for (int row = 0; row < kHeight; row++) {
            int y = (descriptor & 0x20) != 0 ? row : kHeight - 1 - row;
            for (auto& p : kPicture[y]) {
                if (type == 10)
                    tga.push_back(0);
                tga.insert(tga.end(), {p[2], p[1], p[0]});
                if (alpha)
                    tga.push_back(p[3]);
            }
        }
        WriteAll(fDir / name, tga);
    }

    // Runs /usr/bin/convert with args; returns the output path.
    fs::path Convert(const std::string& args, const std::string& output) {
        fs::path out = fDir / output;
        std::string name =
            output.substr(output.find(':') == std::string::npos ? 0 : output.find(':') + 1);
        out = fDir / name;
        std::string prefix =
            output.find(':') == std::string::npos ? "" : output.substr(0, output.find(':') + 1);
        if (args == output)
            return out;  // written by hand
        std::string command = "cd '" + fDir.string() + "' && /usr/bin/convert " + args + " '" +
                              prefix + name + "' 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return out;
    }

    fs::path fDir;
};

std::unique_ptr<BBitmap> Load(const fs::path& path) {
    return std::unique_ptr<BBitmap>(BTranslationUtils::GetBitmap(path.c_str()));
}

uint32 PixelAt(const BBitmap& bitmap, int x, int y) {
    return bitmap.Span().Row(y)[x];
}

TEST_F(Translation, EveryFormatDecodesThePictureToTheSamePixels) {
    const char* outputs[][2] = {
        {"top.tga", "PNG24:rgb.png"},
        {"top.tga", "top.tga"},
        {"bottom.tga", "bottom.tga"},
        {"rle.tga", "rle.tga"},
        {"picture.ppm -interlace PNG", "PNG24:interlaced.png"},
        {"picture.ppm", "PNG8:palette.png"},
        {"picture.ppm -depth 16", "PNG48:deep.png"},
        {"picture.ppm", "BMP3:plain.bmp"},
        {"picture.ppm -compress none", "plain.tiff"},
        {"picture.ppm -compress lzw", "lzw.tiff"},
        {"picture.ppm -define webp:lossless=true", "lossless.webp"},
        {"picture.ppm", "picture.gif"},
        {"picture.ppm", "binary.ppm"},
        {"picture.ppm -compress none", "ascii.ppm"},
    };
    for (auto& [args, output] : outputs) {
        SCOPED_TRACE(output);
        auto bitmap = Load(Convert(args, output));
        ASSERT_NE(bitmap, nullptr);
        ASSERT_EQ(bitmap->Bounds(), BRect(0, 0, kWidth - 1, kHeight - 1));
        EXPECT_EQ(bitmap->ColorSpace(), B_RGB32);
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++) {
                const uint8* p = kPicture[y][x];
                EXPECT_EQ(PixelAt(*bitmap, x, y), Pixel(p[0], p[1], p[2])) << x << "," << y;
            }
    }
}

TEST_F(Translation, StraightAlphaIsKept) {
    for (const char* output : {"PNG32:alpha.png", "alpha.tiff", "alpha.tga"}) {
        SCOPED_TRACE(output);
        auto bitmap = Load(std::string(output) == "alpha.tga" ? fDir / output
                                                              : Convert("picture.pam", output));
        ASSERT_NE(bitmap, nullptr);
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++) {
                const uint8* p = kPicture[y][x];
                if (p[3] == 0)
                    continue;  // colour under zero alpha is the encoder's choice
                uint32 got = PixelAt(*bitmap, x, y);
                EXPECT_EQ(got >> 24, p[3]) << x << "," << y;
                // TIFF comes premultiplied from libtiff: straightened, it is off by up to 255 / 2a.
                int tolerance = std::string(output) == "alpha.tiff" ? 255 / (2 * p[3]) + 1 : 0;
                for (int c = 0; c < 3; c++)
                    EXPECT_NEAR(int((got >> (16 - 8 * c)) & 0xFF), p[c], tolerance)
                        << x << "," << y << " channel " << c;
            }
    }
    auto grey = Load(
        Convert("picture.pam -colorspace Gray -define png:color-type=4", "PNG:grey-alpha.png"));
    ASSERT_NE(grey, nullptr);
    uint32 p = PixelAt(*grey, 1, 0);
    EXPECT_EQ(p >> 24, 128u);
    EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);
    EXPECT_EQ(p & 0xFF, (p >> 16) & 0xFF);
}

// Blocks of solid colour survive JPEG within its tolerance, whatever the
// colour model of the file: the grey one is black ink alone in CMYK.
TEST_F(Translation, JpegColoursAreRightInEveryColourModel) {
    Convert("-size 8x8 xc:red xc:lime xc:blue xc:'#FFFF00' xc:'#808080' +append", "blocks.png");
    const uint32 expected[5] = {Pixel(255, 0, 0), Pixel(0, 255, 0), Pixel(0, 0, 255),
                                Pixel(255, 255, 0), Pixel(128, 128, 128)};
    for (const char* args : {"blocks.png -quality 95", "blocks.png -quality 95 -interlace JPEG",
                             "blocks.png -quality 95 -colorspace CMYK"}) {
        SCOPED_TRACE(args);
        auto bitmap = Load(Convert(args, "blocks.jpg"));
        ASSERT_NE(bitmap, nullptr);
        for (int block = 0; block < 5; block++) {
            uint32 got = PixelAt(*bitmap, block * 8 + 4, 4);
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(int((got >> shift) & 0xFF), int((expected[block] >> shift) & 0xFF), 12)
                    << "block " << block << " channel " << shift;
        }
    }
    auto grey = Load(Convert("blocks.png -colorspace Gray -quality 95", "grey.jpg"));
    ASSERT_NE(grey, nullptr);
    uint32 p = PixelAt(*grey, 4, 4);
    EXPECT_EQ(p & 0xFF, (p >> 16) & 0xFF);
    EXPECT_EQ(p >> 24, 255u);
}

// Every EXIF orientation turns the picture upright before its size is
// looked at, as ImageMagick's -auto-orient turns it.
TEST_F(Translation, AJpegIsTurnedUprightAsItsExifOrientationSays) {
    Convert(
        "-size 8x8 \\( xc:red xc:lime xc:blue +append \\) "
        "\\( xc:yellow xc:black xc:white +append \\) -append -quality 95",
        "stored.jpg");
    const std::vector<uint8> stored = ReadAll(fDir / "stored.jpg");
    for (uint16 orientation = 1; orientation <= 8; orientation++) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const std::string name = "turned-" + std::to_string(orientation) + ".jpg";
        WriteAll(fDir / name, with_exif_orientation(stored, orientation, orientation % 2 == 0));
        const bool turned = orientation >= 5;
        const BRect shown(0, 0, turned ? 15 : 23, turned ? 23 : 15);
        auto bitmap = Load(fDir / name);
        ASSERT_NE(bitmap, nullptr);
        ASSERT_EQ(bitmap->Bounds(), shown);
        std::unique_ptr<BBitmap> sized(BTranslationUtils::GetBitmap((fDir / name).c_str(), shown));
        ASSERT_NE(sized, nullptr);
        EXPECT_TRUE(sized->IsValid()) << "decoded at the size it is shown";
        auto reference = Load(Convert(name + " -auto-orient", "PNG24:upright-" + name + ".png"));
        ASSERT_NE(reference, nullptr);
        ASSERT_EQ(reference->Bounds(), shown);
        for (int y = 4; y < shown.IntegerHeight(); y += 8)
            for (int x = 4; x < shown.IntegerWidth(); x += 8) {
                const uint32 ours = PixelAt(*bitmap, x, y), theirs = PixelAt(*reference, x, y);
                for (int shift : {0, 8, 16})
                    EXPECT_NEAR(int(ours >> shift & 0xFF), int(theirs >> shift & 0xFF), 8)
                        << x << "," << y;
            }
    }
}

TEST_F(Translation, CutAndCorruptFilesNeverCrash) {
    // A noisy picture so that every format carries real compressed data.
    Convert("-seed 7 -size 48x32 plasma:fractal", "noise.png");
    for (const char* output :
         {"cut.png", "cut.jpg", "PNG8:cut8.png", "BMP3:cut.bmp", "cut.gif", "cut.tga",
          "-compress RLE cut-rle.tga", "cut.tga", "-compress RLE cut-rle.tga", "cut.tiff",
          "-define webp:lossless=true cut.webp", "cut.webp", "cut.ppm",
          "-interlace JPEG cut-progressive.jpg"}) {
        SCOPED_TRACE(output);
        std::string target = output;
        std::string args = "noise.png";
        if (target.find(' ') != std::string::npos) {
            args += " " + target.substr(0, target.rfind(' '));
            target = target.substr(target.rfind(' ') + 1);
        }
        fs::path file = Convert(args, target);
        std::vector<uint8> whole = ReadAll(file);
        ASSERT_GT(whole.size(), 64u);
        auto check = [&](const std::vector<uint8>& data, const std::string& what) {
            WriteAll(fDir / "damaged", data);
            auto bitmap = Load(fDir / "damaged");
            if (bitmap != nullptr) {  // a clean partial picture is allowed, nothing bigger
                EXPECT_LE(bitmap->Bounds().Width(), 47) << what;
                EXPECT_LE(bitmap->Bounds().Height(), 31) << what;
            }
        };
        size_t n = whole.size();
        for (size_t cut : {size_t(0), size_t(1), size_t(4), size_t(12), size_t(20), size_t(40),
                           n / 4, n / 2, n - 16, n - 2, n - 1})
            check(std::vector<uint8>(whole.begin(), whole.begin() + ptrdiff_t(cut)),
                  "cut at " + std::to_string(cut));
        for (size_t at = 2; at < n; at += std::max<size_t>(1, n / 40)) {
            std::vector<uint8> flipped = whole;
            flipped[at] ^= 0xFF;
            if (at + 1 < n)
                flipped[at + 1] ^= 0x5A;
            check(flipped, "flipped at " + std::to_string(at));
        }
    }
}

TEST_F(Translation, ForeignMissingAndOversizedFilesGiveNull) {
    Convert("picture.ppm", "picture.xpm");
    EXPECT_EQ(Load(fDir / "picture.xpm"), nullptr);
    std::ofstream(fDir / "notes.png") << "These are notes, not a picture.\n";
    EXPECT_EQ(Load(fDir / "notes.png"), nullptr);
    EXPECT_EQ(Load(fDir / "missing.png"), nullptr);
    EXPECT_EQ(Load(fDir), nullptr);
    EXPECT_EQ(BTranslationUtils::GetBitmap(static_cast<const char*>(nullptr)), nullptr);
    std::ofstream(fDir / "empty.gif") << "";
    EXPECT_EQ(Load(fDir / "empty.gif"), nullptr);

    // Headers that claim 100000 x 100000 pixels (and 20000 x 20 for a side
    // limit), made by patching real files: refused before any decoder runs.
    struct Patch {
        const char* output;
        size_t offset;
        std::vector<uint8> bytes;
    } patches[] = {
        {"PNG24:huge.png", 16, {0x00, 0x01, 0x86, 0xA0, 0x00, 0x01, 0x86, 0xA0}},
        {"BMP3:huge.bmp", 18, {0xA0, 0x86, 0x01, 0x00, 0xA0, 0x86, 0x01, 0x00}},
        {"top.tga", 12, {0x20, 0x4E, 0x14, 0x00}},
        {"huge.gif", 6, {0x20, 0x4E, 0x14, 0x00}},
    };
    for (const Patch& patch : patches) {
        SCOPED_TRACE(patch.output);
        fs::path file = Convert(std::string(patch.output) == "top.tga" ? "top.tga" : "picture.ppm",
                                patch.output);
        std::vector<uint8> data = ReadAll(file);
        ASSERT_GT(data.size(), patch.offset + patch.bytes.size());
        std::copy(patch.bytes.begin(), patch.bytes.end(), data.begin() + ptrdiff_t(patch.offset));
        EXPECT_EQ(image_header::Inspect(data.data(), data.size()).format,
                  image_header::Format::kUnknown);
        WriteAll(file, data);
        EXPECT_EQ(Load(file), nullptr);
    }
    // Sizes too large, and a comment right after a number, which the decoder
    // reads as part of the next number (here 191 x 111111111).
    for (std::string pnm : {"P6\n100000 100000\n255\n", "P1191#111111111\n111\n0101"}) {
        SCOPED_TRACE(pnm);
        EXPECT_EQ(
            image_header::Inspect(reinterpret_cast<const uint8*>(pnm.data()), pnm.size()).format,
            image_header::Format::kUnknown);
    }
}

TEST_F(Translation, AnEntryRefLoadsLikeItsPath) {
    fs::path file = Convert("picture.ppm", "PNG24:ref.png");
    entry_ref ref;
    BEntry(file.c_str()).GetRef(&ref);
    std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap(&ref));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(PixelAt(*bitmap, 0, 0), Pixel(255, 0, 0));
    EXPECT_EQ(BTranslationUtils::GetBitmap(static_cast<const entry_ref*>(nullptr)), nullptr);
}

// Four-channel JPEGs as image editors write them (Adobe marker, inverted
// inks), made by fixtures/make_ink_jpegs.cpp; ImageMagick reads them as the
// same colours.
TEST(InkJpegs, CmykAndYcckGiveTheColoursOfTheirInks) {
    const uint32 expected[4] = {Pixel(127, 127, 127), Pixel(0, 255, 255), Pixel(184, 138, 92),
                                Pixel(191, 0, 0)};
    for (const char* name : {"inks-cmyk.jpg", "inks-ycck.jpg"}) {
        SCOPED_TRACE(name);
        auto bitmap = Load(fs::path(VU_FIXTURE_DIR) / name);
        ASSERT_NE(bitmap, nullptr);
        ASSERT_EQ(bitmap->Bounds(), BRect(0, 0, 15, 15));
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                uint32 got = PixelAt(*bitmap, x, y), want = expected[(y / 8) * 2 + x / 8];
                EXPECT_EQ(got >> 24, 255u);
                for (int shift : {0, 8, 16})
                    EXPECT_NEAR(int((got >> shift) & 0xFF), int((want >> shift) & 0xFF), 2)
                        << x << "," << y << " shift " << shift;
            }
    }
}

// An 8 x 8 GIF damaged by the image fuzzer, on which SDL2_image's GIF loader
// frees a pointer it never allocated.
TEST(DamagedGif, GivesItsFrameOrNullWithoutACrash) {
    auto bitmap = Load(fs::path(VU_FIXTURE_DIR) / "damaged.gif");
    if (bitmap != nullptr) {
        EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, 7, 7));
    }
}

// A caller that can use one size gets any other size as bounds alone: no
// decoder runs, so a huge image costs nothing.
TEST_F(Translation, AnImageOfAnotherSizeThanAskedForComesBackSizedButUndecoded) {
    const BRect five_by_three(0, 0, kWidth - 1, kHeight - 1);
    fs::path png = Convert("picture.ppm", "PNG24:asked.png");
    std::unique_ptr<BBitmap> decoded(BTranslationUtils::GetBitmap(png.c_str(), five_by_three));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->ColorSpace(), B_RGB32);
    EXPECT_EQ(PixelAt(*decoded, 0, 0), Pixel(255, 0, 0));

    // A GIF's size is its first frame's, which here is not its screen's.
    std::vector<uint8> gif = {'G', 'I', 'F', '8', '9', 'a', 44,  1,    100, 0, 0x80, 0,
                              0,   0,   0,   0,   255, 255, 255, 0x2C, 0,   0, 0,    0,
                              10,  0,   10,  0,   0,   2,   2,   0x4C, 1,   0, 0x3B};
    WriteAll(fDir / "frame.gif", gif);
    struct Case {
        fs::path file;
        BRect declared;
    } cases[] = {
        {png, five_by_three},
        {Convert("-size 2000x1000 xc:white", "PNG24:large.png"), BRect(0, 0, 1999, 999)},
        {Convert("-size 301x100 xc:white", "wide.jpg"), BRect(0, 0, 300, 99)},
        {fDir / "frame.gif", BRect(0, 0, 9, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        std::unique_ptr<BBitmap> sized(
            BTranslationUtils::GetBitmap(c.file.c_str(), BRect(0, 0, 299, 99)));
        ASSERT_NE(sized, nullptr);
        EXPECT_EQ(sized->Bounds(), c.declared);
        EXPECT_FALSE(sized->IsValid());
        EXPECT_EQ(sized->Bits(), nullptr);
        EXPECT_EQ(sized->ColorSpace(), B_NO_COLOR_SPACE);
    }
    std::ofstream(fDir / "notes.png") << "These are notes, not a picture.\n";
    EXPECT_EQ(BTranslationUtils::GetBitmap((fDir / "notes.png").c_str(), five_by_three), nullptr);
    entry_ref ref;
    BEntry(png.c_str()).GetRef(&ref);
    std::unique_ptr<BBitmap> by_ref(BTranslationUtils::GetBitmap(&ref, BRect(0, 0, 299, 99)));
    ASSERT_NE(by_ref, nullptr);
    EXPECT_EQ(by_ref->Bounds(), five_by_three);
}

// Were the FIFO opened for reading like a file, the call would wait for a
// writer for ever.
TEST_F(Translation, FilesThatAreNotRegularGiveNullWithoutWaiting) {
    ASSERT_EQ(mkfifo((fDir / "fifo.png").c_str(), 0600), 0);
    fs::create_symlink(fDir / "fifo.png", fDir / "link.png");
    for (const fs::path& path : {fDir / "fifo.png", fDir / "link.png", fs::path("/dev/zero")}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(Load(path), nullptr);
        EXPECT_EQ(BTranslationUtils::GetBitmap(path.c_str(), BRect(0, 0, 299, 99)), nullptr);
    }
}

// The header reader reads a file through a window of 64 KB: chunks and
// segments that carry the header past it are followed, and a checksum over
// a chunk that spans windows still catches a changed byte.
TEST_F(Translation, HeadersAreReadRightPastTheReadWindow) {
    auto be32 = [](std::vector<uint8>& out, size_t value) {
        for (int shift : {24, 16, 8, 0})
            out.push_back(uint8(value >> shift));
    };
    std::vector<uint8> png = ReadAll(Convert("picture.ppm", "PNG24:source.png"));
    std::vector<uint8> chunk;
    be32(chunk, 200000);
    chunk.insert(chunk.end(), {'v', 'u', 'T', 'x'});
    for (size_t i = 0; i < 200000; i++)
        chunk.push_back(uint8(i * 7));
    be32(chunk, crc32(0, chunk.data() + 4, uInt(chunk.size() - 4)));
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());  // after the IHDR chunk
    WriteAll(fDir / "long-chunk.png", png);
    auto bitmap = Load(fDir / "long-chunk.png");
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(PixelAt(*bitmap, 4, 2), Pixel(255, 128, 0));
    png[33 + 8 + 150000] ^= 1;
    WriteAll(fDir / "long-chunk.png", png);
    EXPECT_EQ(Load(fDir / "long-chunk.png"), nullptr);

    std::vector<uint8> jpeg = ReadAll(Convert("picture.ppm -quality 100", "source.jpg"));
    std::vector<uint8> segments;
    for (int i = 0; i < 3; i++) {  // three application segments of the largest size
        segments.insert(segments.end(), {0xFF, 0xEF, 0xFF, 0xFF});
        segments.resize(segments.size() + 65533, uint8(i));
    }
    jpeg.insert(jpeg.begin() + 2, segments.begin(), segments.end());
    WriteAll(fDir / "long-segments.jpg", jpeg);
    bitmap = Load(fDir / "long-segments.jpg");
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, kWidth - 1, kHeight - 1));
}

}  // namespace
