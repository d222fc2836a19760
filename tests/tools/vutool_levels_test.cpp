// vutool levels on audio files written here: what the meter's level detector
// reads from a fresh start, a line a block, and how the command treats
// options and files it cannot use.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "tests/tools/ToolRun.h"

namespace {

constexpr int kBlock = 1024;

struct Line {
    int index;
    double left, right;
};

std::vector<Line> parse_lines(const std::string& out) {
    std::vector<Line> lines;
    std::istringstream in(out);
    Line line;
    while (in >> line.index >> line.left >> line.right) {
        lines.push_back(line);
    }
    return lines;
}

// `frames` frames of a square wave of `amplitude` in every channel.
void write_square(const std::string& path, int format, int channels, int frames,
                  int16_t amplitude) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<int16_t> samples(size_t(frames) * size_t(channels));
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            samples[size_t(f * channels + c)] = f % 2 ? amplitude : int16_t(-amplitude);
        }
    }
    EXPECT_EQ(sf_writef_short(file, samples.data(), frames), frames);
    sf_close(file);
}

constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

class VutoolLevels : public testing::Test {
protected:
    ToolResult Run(const std::string& args) { return run_vutool(dir.path(), "levels " + args); }
    TempDir dir;
};

TEST_F(VutoolLevels, HalfScaleSquareFillsTheRingUpToFullScale) {
    write_square(dir / "square.wav", kWav16, 2, 10 * kBlock, 16384);
    ToolResult run = Run("square.wav");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<Line> lines = parse_lines(run.out);
    ASSERT_EQ(lines.size(), 10u) << run.out;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].index, int(i));
        EXPECT_EQ(lines[i].left, lines[i].right);
        if (i > 0) {
            EXPECT_GT(lines[i].left, lines[i - 1].left) << "the ring fills";
        }
    }
    EXPECT_NEAR(lines.front().left, 0.500, 0.0005) << "one block of ten";
    EXPECT_NEAR(lines.back().left, 1.000, 0.0005) << "the ring full";
    // Nine significant digits, as the meter's single-precision levels carry.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "0 0.500011921 0.500011921");
}

TEST_F(VutoolLevels, DampingAndGainReachTheDetector) {
    write_square(dir / "quiet.wav", kWav16, 2, 10 * kBlock, 8192);
    struct Case {
        const char* options;
        size_t last_full_block;  // the first line that reads 1.000
        double level;
    };
    const Case cases[] = {
        {"", 9, 0.740},                      // ±8192 reads 0.740 once the ring is full
        {"--gain 2", 9, 1.000},              // doubled, it reads as ±16384
        {"--damping 1 --gain=2", 0, 1.000},  // a ring of one is full at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        ToolResult run = Run(std::string(c.options) + " quiet.wav");
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<Line> lines = parse_lines(run.out);
        ASSERT_EQ(lines.size(), 10u);
        EXPECT_NEAR(lines[c.last_full_block].left, c.level, 0.0005);
        EXPECT_NEAR(lines.back().left, c.level, 0.0005);
        if (c.last_full_block > 0) {
            EXPECT_LT(lines[c.last_full_block - 1].left, c.level - 0.01);
        }
    }
}

TEST_F(VutoolLevels, MonoFeedsBothNeedlesAndTheLastBlockIsPadded) {
    // Two and a half blocks: the third is half silence.
    write_square(dir / "mono.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 2 * kBlock + kBlock / 2,
                 16384);
    ToolResult run = Run("--damping 1 mono.flac");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<Line> lines = parse_lines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    for (const Line& line : lines) {
        EXPECT_EQ(line.left, line.right);
    }
    EXPECT_NEAR(lines[1].left, 1.000, 0.0005);
    EXPECT_NEAR(lines[2].left, 0.740, 0.0005) << "half a block at ±16384 reads as ±8192";
}

TEST_F(VutoolLevels, TruncatedFilePrintsWhatWasReadThenFails) {
    write_square(dir / "whole.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 40 * kBlock, 16384);
    std::filesystem::copy_file(dir / "whole.flac", dir / "cut.flac");
    std::filesystem::resize_file(dir / "cut.flac",
                                 std::filesystem::file_size(dir / "cut.flac") / 2);
    ToolResult run = Run("cut.flac");
    EXPECT_EQ(run.status, 1);
    const std::vector<Line> lines = parse_lines(run.out);
    EXPECT_GT(lines.size(), 5u) << "the blocks before the cut";
    EXPECT_LT(lines.size(), 40u);
    EXPECT_NE(run.err.find("cut.flac: truncated"), std::string::npos) << run.err;
}

TEST_F(VutoolLevels, BadOptionsAndUnreadableFilesPrintNoLevels) {
    write_square(dir / "square.wav", kWav16, 2, kBlock, 16384);
    dir.Write("noise.wav", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});
    ASSERT_EQ(mkfifo((dir / "pipe.wav").c_str(), 0600), 0);  // no writer: reading it would wait
    struct Case {
        const char* args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"--damping 0 square.wav", 2, "--damping must be a whole number from 1 to 25"},
        {"--damping 26 square.wav", 2, "--damping must be a whole number from 1 to 25"},
        {"--damping 2.5 square.wav", 2, "--damping must be a whole number from 1 to 25"},
        {"--gain 0.05 square.wav", 2, "--gain must be a number from 0.1 to 10"},
        {"--gain 11 square.wav", 2, "--gain must be a number from 0.1 to 10"},
        {"--gain square.wav", 2, "--gain must be a number"},
        {"--damping", 2, "--damping needs a value"},
        {"", 2, "no file given"},
        {"square.wav square.wav", 2, "one file only"},
        {"--loud square.wav", 2, "unknown option --loud"},
        {"missing.wav", 1, "missing.wav: cannot read as audio"},
        {"noise.wav", 1, "noise.wav: not an audio file vuplay can read (libsndfile: "},
        {"pipe.wav", 1, "pipe.wav: cannot read as audio: a FIFO, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolResult run = Run(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

}  // namespace
