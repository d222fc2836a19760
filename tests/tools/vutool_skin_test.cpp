// Hostile skins given to vutool frame, each in a process of its own: images
// that declare a huge size in a few bytes must be refused by their header,
// with the meter's alert for that width, before any decoder allocates them,
// and no image may make the process grow by more than 10 MB beyond what a
// usable skin costs; a skin that is a FIFO must be reported at once rather
// than waited on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ExifJpeg.h"
#include "PngFile.h"
#include "TempDir.h"

extern char** environ;

namespace {

using Bytes = std::vector<unsigned char>;

constexpr long kAllowedGrowthKb = 10 * 1024;
const std::string kWidthAlert =
    "vutool: ERR: The background bitmap width is wrong.  It must be 300 pixels.\n";

void put_be32(Bytes& out, uint32_t value) {
    for (int shift : {24, 16, 8, 0}) {
        out.push_back(static_cast<unsigned char>(value >> shift));
    }
}

void put_le(Bytes& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

void png_chunk(Bytes& png, const char* type, const Bytes& data) {
    put_be32(png, uint32_t(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put_be32(png, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// An 8-bit PNG of the given colour type with `idat` as its only image data.
Bytes png_file(uint32_t width, uint32_t height, unsigned char colour, const Bytes& idat,
               const Bytes& private_chunk = {}) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    put_be32(header, width);
    put_be32(header, height);
    header.insert(header.end(), {8, colour, 0, 0, 0});
    png_chunk(png, "IHDR", header);
    if (!private_chunk.empty()) {
        png_chunk(png, "vuTx", private_chunk);  // ancillary and private: skipped by readers
    }
    png_chunk(png, "IDAT", idat);
    png_chunk(png, "IEND", {});
    return png;
}

// The rows of a grey image, all black, deflated.
Bytes black_rows(uint32_t width, uint32_t height) {
    z_stream z{};
    deflateInit(&z, Z_BEST_SPEED);
    const Bytes row(width + 1, 0);  // filter byte, then the pixels
    Bytes out;
    unsigned char buffer[65536];
    for (uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = const_cast<unsigned char*>(row.data());
        z.avail_in = last ? 0 : uInt(row.size());
        do {
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

// A run-length coded 8-bit BMP that claims 16384 x 4096 pixels in 1080 bytes.
Bytes rle_bmp() {
    const uint32_t offset = 14 + 40 + 256 * 4;
    Bytes bmp = {'B', 'M'};
    put_le(bmp, offset + 2, 4);
    put_le(bmp, 0, 4);
    put_le(bmp, offset, 4);
    for (uint32_t field : {40u, 16384u, 4096u}) {
        put_le(bmp, field, 4);
    }
    put_le(bmp, 1, 2);                                         // planes
    put_le(bmp, 8, 2);                                         // bits a pixel
    for (uint32_t field : {1u, 2u, 2835u, 2835u, 256u, 0u}) {  // RLE8, then the rest
        put_le(bmp, field, 4);
    }
    bmp.resize(offset, 0);                // a black palette
    bmp.insert(bmp.end(), {0x00, 0x01});  // end of bitmap
    return bmp;
}

// A GIF whose screen is 300 x 100 and whose one frame is 8192 x 8192.
Bytes frame_bomb_gif() {
    // One initialiser: GCC 12 at -O3 misreads a grown vector's bounds (-Warray-bounds).
    // clang-format off
    return {'G', 'I', 'F', '8', '9', 'a', 44, 1, 100, 0, 0x80, 0, 0,      // screen 300 x 100
            0, 0, 0, 255, 255, 255,                                       // palette
            0x2C, 0, 0, 0, 0, 0, 0x20, 0, 0x20, 0,                        // frame 8192 x 8192
            2, 2, 0x4C, 1, 0, 0x3B};                                      // pixels, trailer
    // clang-format on
}

// A 300 x 100 PNG with 30 text chunks that each inflate to 7 MB.
Bytes text_bomb_png() {
    const Bytes text(7 << 20, 'y');
    uLongf packed_size = compressBound(uLong(text.size()));
    Bytes packed(packed_size);
    compress2(packed.data(), &packed_size, text.data(), uLong(text.size()), 9);
    packed.resize(packed_size);
    Bytes chunk = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};  // keyword, compression method
    chunk.insert(chunk.end(), packed.begin(), packed.end());
    Bytes png = png_file(300, 100, 0, black_rows(300, 100));
    Bytes texts;
    for (int i = 0; i < 30; ++i) {
        png_chunk(texts, "zTXt", chunk);
    }
    png.insert(png.begin() + 33, texts.begin(), texts.end());  // after the header chunk
    return png;
}

// A 300 x 100 grey TIFF whose directory has 400 private tags, each naming
// the same 1 MB of the file as its value.
Bytes tag_bomb_tiff() {
    struct Entry {
        uint32_t tag, type, count, value;
    };
    std::vector<Entry> entries = {{256, 3, 1, 300}, {257, 3, 1, 100}, {258, 3, 1, 8},
                                  {259, 3, 1, 1},   {262, 3, 1, 1},   {273, 4, 1, 0},
                                  {277, 3, 1, 1},   {278, 3, 1, 100}, {279, 4, 1, 30000}};
    for (uint32_t i = 0; i < 400; ++i) {
        entries.push_back({40000 + i, 7, 1 << 20, 0});
    }
    const uint32_t pixels = 8 + 2 + 12 * uint32_t(entries.size()) + 4;
    const uint32_t shared = pixels + 30000;
    Bytes tiff = {'I', 'I', 42, 0};
    put_le(tiff, 8, 4);
    put_le(tiff, uint32_t(entries.size()), 2);
    for (const Entry& e : entries) {
        put_le(tiff, e.tag, 2);
        put_le(tiff, e.type, 2);
        put_le(tiff, e.count, 4);
        put_le(tiff, e.tag == 273 ? pixels : e.tag >= 40000 ? shared : e.value, 4);
    }
    put_le(tiff, 0, 4);  // no next directory
    tiff.resize(tiff.size() + 30000 + (1 << 20), 0x80);
    return tiff;
}

struct ToolRun {
    int status = -1;
    long max_rss_kb = 0;
    std::string err;
};

// Runs vutool with `args` in a process of its own and measures its peak
// resident memory. The child is forked, not spawned: a spawned child shares
// the test's memory until exec, and the kernel would count the test's own
// peak as the child's. A forked child starts at the test's current size,
// which stays well below vutool's while no large buffer is held.
ToolRun run_measured(const TempDir& dir, const std::vector<std::string>& args) {
    std::vector<char*> argv = {const_cast<char*>(VUTOOL_PATH)};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const std::string err_path = dir / "stderr";
    const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ToolRun run;
    if (err_fd < 0) {
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err_fd, 2);
        execve(VUTOOL_PATH, argv.data(), environ);
        _exit(127);
    }
    close(err_fd);
    // A child that hangs (on a FIFO, say) is killed at the deadline and
    // counts as not having exited.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    struct rusage usage {};
    pid_t waited = 0;
    while (pid > 0 && (waited = wait4(pid, &status, WNOHANG, &usage)) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waited = wait4(pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (waited == pid && WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    run.max_rss_kb = usage.ru_maxrss;
    std::ifstream err(err_path);
    run.err.assign(std::istreambuf_iterator<char>(err), {});
    return run;
}

ToolRun frame_with_background(const TempDir& dir, const std::string& skin) {
    return run_measured(dir, {"frame", "--left", "0.5", "--right", "0.5", "--background",
                              dir / skin, "-o", dir / "out.png", "-y"});
}

TEST(VutoolSkins, HostileImagesAreRefusedWithoutGrowingTheProcess) {
    TempDir dir;
    write_png(dir / "usable.png", 300, 100, [](int x, int) { return 0xff000000u | x; });
    const ToolRun usable = frame_with_background(dir, "usable.png");
    ASSERT_EQ(usable.status, 0) << usable.err;

    const std::string unreadable =
        "vutool: BogusFile: Sorry, can't open the background file.  It doesn't contain a "
        "readable bitmap. \n";
    const struct {
        const char* name;
        std::function<Bytes()> make;
        std::string alert;  // none: the image is used
    } skins[] = {
        // 8192 x 8192 grey in about 70 KB.
        {"grey-8192.png", [] { return png_file(8192, 8192, 0, black_rows(8192, 8192)); },
         kWidthAlert},
        // The same size in a 65-byte file, with next to no data.
        {"header-8192.png",
         [] {
             return png_file(8192, 8192, 6, {0x78, 0x9c, 0x00, 0x00, 0x00, 0xff, 0xff, 0x00});
         },
         kWidthAlert},
        {"rle-16384x4096.bmp", rle_bmp, kWidthAlert},
        {"frame-8192.gif", frame_bomb_gif, kWidthAlert},
        // A usable size, and 210 MB of text: the picture is used, the text never read.
        {"text-bomb.png", text_bomb_png, ""},
        {"tag-bomb.tiff", tag_bomb_tiff, unreadable},
    };
    for (const auto& skin : skins) {
        SCOPED_TRACE(skin.name);
        dir.Write(skin.name, skin.make());
        const ToolRun run = frame_with_background(dir, skin.name);
        // The alert comes first (a size alert is followed by the file's size).
        EXPECT_EQ(skin.alert.empty() ? run.err : run.err.substr(0, skin.alert.size()), skin.alert)
            << run.err;
        EXPECT_EQ(run.status, skin.alert.empty() ? 0 : 1);
        EXPECT_LT(run.max_rss_kb - usable.max_rss_kb, kAllowedGrowthKb)
            << "peak " << run.max_rss_kb << " KB against " << usable.max_rss_kb << " KB";
    }
}

TEST(VutoolSkins, ASkinThatIsAFifoIsReportedAsUnreadableAtOnce) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "skin.png").c_str(), 0600), 0);
    const ToolRun run = frame_with_background(dir, "skin.png");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "vutool: BogusFile: Sorry, can't open the background file.  It doesn't contain a "
              "readable bitmap. \n"
              "vutool: " +
                  dir / "skin.png" + ": it is not a regular file\n");
}

// A photo's JPEG turned by its EXIF orientation is used upright, as viewers
// show it; one whose upright size is wrong is refused, and its size said.
TEST(VutoolSkins, AJpegSkinIsTakenUprightAndARefusedOneSaysItsSize) {
    if (access("/usr/bin/convert", X_OK) != 0) {
        GTEST_SKIP() << "no /usr/bin/convert";
    }
    TempDir dir;
    for (const std::string stored : {"100x300", "300x100"}) {
        const std::string command = "/usr/bin/convert -size " + stored +
                                    " xc:'#1040c0' -quality 95 '" + (dir / stored) + ".jpg'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    const auto jpeg = [&](const std::string& stored) {
        std::ifstream in(dir / (stored + ".jpg"), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    const auto save = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    // A quarter clockwise: the 100 by 300 stored picture shows 300 by 100.
    save("upright.jpg", with_exif_orientation(jpeg("100x300"), 6, false));
    // A quarter back: the 300 by 100 stored picture shows 100 by 300.
    save("sideways.jpg", with_exif_orientation(jpeg("300x100"), 8, true));

    const ToolRun taken = frame_with_background(dir, "upright.jpg");
    EXPECT_EQ(taken.status, 0) << taken.err;
    EXPECT_EQ(taken.err, "");

    const ToolRun refused = frame_with_background(dir, "sideways.jpg");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "vutool: ERR: The background bitmap width is wrong.  It must be 300 pixels.\n"
              "vutool: " +
                  (dir / "sideways.jpg") +
                  " is 100 by 300 pixels as it is shown (300 by 100 as stored, turned upright "
                  "by its EXIF orientation)\n");
}

}  // namespace
