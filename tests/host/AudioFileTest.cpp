// Files opened as the player and vutool open them (open_audio_file): what
// libsndfile reads comes out of FFmpeg's decoding just the same, .m4a (ALAC,
// AAC) plays at the levels of the same audio's WAV, and a file neither reads
// is named with both libraries' reasons. The .m4a files are made by the
// ffmpeg program at test time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <spawn.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "TempDir.h"
#include "engine/LevelDetector.h"
#include "host/audio/AudioFile.h"
#include "host/audio/FfmpegSource.h"
#include "host/audio/FileSource.h"

extern char** environ;

namespace vuplay {
namespace {

constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";

// A chord that moves between the channels, `frames` long, written by
// libsndfile as `format`.
void write_song(const std::string& path, int format, int channels, int64_t frames) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = 44100;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<double> samples(size_t(frames * channels));
    for (int64_t f = 0; f < frames; ++f) {
        const double t = double(f) / 44100;
        for (int c = 0; c < channels; ++c) {
            const double pan = 0.5 + 0.5 * std::sin(2 * M_PI * 0.7 * t + c);
            samples[size_t(f * channels + c)] =
                0.6 * pan * (std::sin(2 * M_PI * 220 * t) + 0.5 * std::sin(2 * M_PI * 331 * t)) /
                1.5;
        }
    }
    ASSERT_EQ(sf_writef_double(file, samples.data(), frames), frames);
    sf_close(file);
}

struct Read {
    std::vector<Block> blocks;
    std::vector<int> frames;
};

Read read_all(AudioSource& source) {
    Read read;
    Block block;
    while (int n = source.ReadBlock(block)) {
        read.blocks.push_back(block);
        read.frames.push_back(n);
    }
    return read;
}

std::vector<MeterLevels> levels_of(const std::vector<Block>& blocks) {
    LevelDetector detector;
    std::vector<MeterLevels> levels;
    for (const Block& block : blocks) {
        levels.push_back(detector.NewData(block.data(), kBlockFrames, 5, 1.0f));
    }
    return levels;
}

std::unique_ptr<FfmpegSource> decode_with_ffmpeg(const std::string& path, std::string* reason) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd < 0 ? nullptr : FfmpegSource::Open(fd, path, reason);
}

// Runs the ffmpeg program; true when it made the file.
bool ffmpeg(const std::vector<std::string>& words) {
    std::vector<std::string> argv = {kFfmpeg, "-nostdin", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), words.begin(), words.end());
    std::vector<char*> args;
    for (std::string& word : argv) {
        args.push_back(word.data());
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, kFfmpeg, nullptr, nullptr, args.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class AudioFileTest : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(AudioFileTest, FfmpegDecodesWhatLibsndfileReadsToTheSameBlocksAndPadding) {
    struct Case {
        const char* name;
        int format;
        int channels;
        int64_t frames;
    };
    const Case cases[] = {
        {"stereo16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 10 * 1024 + 300},
        {"mono24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, 5 * 1024},
        {"surround.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 6, 3 * 1024 + 1},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 2 * 1024 + 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        write_song(path, c.format, c.channels, c.frames);
        std::string error;
        std::unique_ptr<FileSource> byLibsndfile = FileSource::Open(path, &error);
        ASSERT_TRUE(byLibsndfile) << error;
        std::unique_ptr<FfmpegSource> byFfmpeg = decode_with_ffmpeg(path, &error);
        ASSERT_TRUE(byFfmpeg) << error;
        EXPECT_EQ(byFfmpeg->SampleRate(), 44100);
        EXPECT_EQ(byFfmpeg->TotalFrames(), c.frames);
        const Read expected = read_all(*byLibsndfile);
        const Read got = read_all(*byFfmpeg);
        EXPECT_EQ(got.frames, expected.frames);
        ASSERT_EQ(got.blocks.size(), expected.blocks.size());
        for (size_t i = 0; i < got.blocks.size(); ++i) {
            ASSERT_EQ(got.blocks[i], expected.blocks[i]) << "block " << i;
        }
        EXPECT_EQ(byFfmpeg->Problem(), "");
    }
}

TEST_F(AudioFileTest, AFfmpegFileSeeksToTheFrameAsked) {
    const std::string path = dir.File("song.flac");
    write_song(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 40 * 1024);
    std::string error;
    std::unique_ptr<FileSource> reference = FileSource::Open(path, &error);
    ASSERT_TRUE(reference) << error;
    std::unique_ptr<FfmpegSource> decoded = decode_with_ffmpeg(path, &error);
    ASSERT_TRUE(decoded) << error;
    ASSERT_TRUE(decoded->CanSeek());
    for (int64_t frame : {int64_t(25 * 1024 + 77), int64_t(3000), int64_t(0)}) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(reference->Seek(frame));
        ASSERT_TRUE(decoded->Seek(frame));
        Block expected;
        Block got;
        ASSERT_EQ(decoded->ReadBlock(got), reference->ReadBlock(expected));
        EXPECT_EQ(got, expected);
    }
    EXPECT_FALSE(decoded->Seek(41 * 1024));  // past the end
}

TEST_F(AudioFileTest, M4aPlaysAtTheLevelsOfTheSameAudiosWavAlacExactlyAacWithinOnePercent) {
    if (!std::filesystem::exists(kFfmpeg)) {
        GTEST_SKIP() << kFfmpeg << " is not installed: no .m4a files to read";
    }
    const std::string wav = dir.File("song.wav");
    write_song(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 5 * 44100);
    ASSERT_TRUE(ffmpeg({"-i", wav, "-c:a", "alac", dir.File("alac.m4a")}));
    ASSERT_TRUE(ffmpeg({"-i", wav, "-c:a", "aac", "-b:a", "256k", dir.File("aac.m4a")}));
    std::string error;
    std::unique_ptr<AudioSource> reference = open_audio_file(wav, &error);
    ASSERT_TRUE(reference) << error;
    const Read expected = read_all(*reference);
    const std::vector<MeterLevels> expectedLevels = levels_of(expected.blocks);

    struct Case {
        const char* name;
        double tolerance;  // relative, of each block's level
    };
    for (const Case& c : {Case{"alac.m4a", 0.0}, Case{"aac.m4a", 0.01}}) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<AudioSource> source = open_audio_file(dir.File(c.name), &error);
        ASSERT_TRUE(source) << error;
        EXPECT_EQ(source->SampleRate(), 44100);
        const Read got = read_all(*source);
        ASSERT_EQ(got.blocks.size(), expected.blocks.size());
        const std::vector<MeterLevels> levels = levels_of(got.blocks);
        // From the fifth block: the detector's average has filled.
        for (size_t i = 4; i < levels.size() - 1; ++i) {
            ASSERT_NEAR(levels[i].left, expectedLevels[i].left,
                        c.tolerance * std::abs(expectedLevels[i].left))
                << "block " << i;
            ASSERT_NEAR(levels[i].right, expectedLevels[i].right,
                        c.tolerance * std::abs(expectedLevels[i].right))
                << "block " << i;
        }
        if (c.tolerance == 0) {
            EXPECT_EQ(got.blocks, expected.blocks);
        }
    }
}

TEST_F(AudioFileTest, AFileNeitherLibraryReadsIsNamedWithBothReasons) {
    std::ofstream(dir.File("notes.m4a")) << "this is not audio at all";
    std::string error;
    EXPECT_FALSE(open_audio_file(dir.File("notes.m4a"), &error));
    EXPECT_EQ(
        error.rfind(dir.File("notes.m4a") + ": not an audio file vuplay can read (libsndfile: ", 0),
        0u)
        << error;
    EXPECT_NE(error.find("; FFmpeg: "), std::string::npos) << error;
    // Not a regular file, or not there: said as before, FFmpeg never asked.
    EXPECT_FALSE(open_audio_file(dir.File("missing.m4a"), &error));
    EXPECT_NE(error.find("cannot read as audio"), std::string::npos) << error;
}

}  // namespace
}  // namespace vuplay
