// Files written by libsndfile at test time, read back through FileSource.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "host/audio/FileSource.h"

namespace vuplay {
namespace {

// Writes interleaved 16-bit samples as a file of `format`.
void write_shorts(const std::string& path, int format, int channels, int rate,
                  const std::vector<int16_t>& samples) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // A fatal assertion in a helper returns from the helper alone, so the calling test goes on and
    // then fails at its own open. With no handle to ask, sf_strerror(nullptr) gives the reason for
    // the failed sf_open.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // libsndfile's writef calls count frames, not samples, hence the division: 600 stereo samples
    // are 300 frames. The vector must hold whole frames, as the division would drop a remainder.
    ASSERT_EQ(sf_writef_short(file, samples.data(), sf_count_t(samples.size()) / channels),
              sf_count_t(samples.size()) / channels);
    sf_close(file);
}

// The float counterpart of write_shorts. With libsndfile's default scaling 1.0 stands for full
// scale when the file holds integers, while a float file keeps values beyond 1.0 as they are,
// which the clipping test relies on.
void write_floats(const std::string& path, int format, int channels, int rate,
                  const std::vector<float>& samples) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    ASSERT_EQ(sf_writef_float(file, samples.data(), sf_count_t(samples.size()) / channels),
              sf_count_t(samples.size()) / channels);
    sf_close(file);
}

// Reads until ReadBlock returns 0. Blocks come back at full size even when the last is short, so
// `frames`, if given, receives the real frame count of each block, which tells audio from padding.
std::vector<Block> read_all(FileSource& source, std::vector<int>* frames = nullptr) {
    std::vector<Block> blocks;
    Block block;
    while (int n = source.ReadBlock(block)) {
        blocks.push_back(block);
        if (frames) {
            frames->push_back(n);
        }
    }
    return blocks;
}

// Sample n of a ramp over the whole 16-bit range, so that every value and
// its position can be checked.
int16_t ramp(int n) {
    // 7919 is odd, so the products run through all 65536 residues before one repeats: ramp(0) is
    // -32768, ramp(1) is -24849. A swapped, shifted or lost sample therefore shows as a wrong
    // value. Keep n between 0 and 271181, beyond which the int product overflows.
    return int16_t((n * 7919) % 65536 - 32768);
}

class FileSourceTest : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(FileSourceTest, SixteenBitStereoWavComesBackExactInFullBlocksThenPaddedOne) {
    // Two whole blocks and a remainder, so the test covers both a full read and a padded one.
    const int frames = 2 * kBlockFrames + 100;
    std::vector<int16_t> samples(size_t(2 * frames));
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = ramp(int(i));
    }
    const std::string path = dir.File("exact.wav");
    write_shorts(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, samples);

    std::string error;
    auto source = FileSource::Open(path, &error);
    ASSERT_TRUE(source) << error;
    EXPECT_EQ(source->SampleRate(), 48000);
    EXPECT_EQ(source->TotalFrames(), frames);
    EXPECT_EQ(source->Name(), "exact.wav");
    std::vector<int> counts;
    const std::vector<Block> blocks = read_all(*source, &counts);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(counts, (std::vector<int>{kBlockFrames, kBlockFrames, 100}));
    // Walks all three blocks as one run of samples: the quotient picks the block, the remainder
    // the place in it. Past the end of `samples` the expected value is 0, the padding. ASSERT
    // stops at the first mismatch instead of printing thousands.
    for (size_t i = 0; i < 3 * size_t(kBlockSamples); ++i) {
        const int16_t got = blocks[i / kBlockSamples][i % kBlockSamples];
        ASSERT_EQ(got, i < samples.size() ? samples[i] : 0) << "sample " << i;
    }
    EXPECT_EQ(source->Problem(), "");
}

TEST_F(FileSourceTest, ChannelCountsAreConvertedToStereo) {
    struct Case {
        const char* what;
        int format;
        int channels;
        std::vector<int16_t> frame;  // repeated through the file
        int16_t left, right;
    };
    // Mixed values worked out: with three channels, left is 1000 + 11585.2 = 12585 and right is
    // -2000 + 11585.2 = 9585. In the 5.1 case the centre adds 21213.2, so left reaches 51213 and
    // clips to 32767, while right is 100 + 21213.2 = 21313; the loud fourth channel would show
    // there if it were mixed in. The 8-bit values are multiples of 256 (12800 = 50 * 256), so
    // storing them in one byte loses nothing.
    const Case cases[] = {
        {"mono WAV doubled", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, {-1234}, -1234, -1234},
        {"mono FLAC doubled", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, {777}, 777, 777},
        {"mono AIFF doubled", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, {-32768}, -32768, -32768},
        // 8-bit samples take the top byte; 24-bit ones are rounded to 16.
        {"8-bit stereo WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, {-12800, 12800}, -12800, 12800},
        {"8-bit mono AIFF doubled", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 1, {25600}, 25600, 25600},
        {"24-bit stereo FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, {1234, -4321}, 1234, -4321},
        // 0.70710678 * 16384 = 11585.2: centre mixed to both sides at -3 dB.
        {"3-channel WAV: centre to both",
         SF_FORMAT_WAV | SF_FORMAT_PCM_16,
         3,
         {1000, -2000, 16384},
         12585,
         9585},
        // The LFE (fourth) is dropped; the clipped left does not wrap.
        {"5.1 WAV: clipped, LFE dropped",
         SF_FORMAT_WAV | SF_FORMAT_PCM_16,
         6,
         {30000, 100, 30000, 32767, 0, 0},
         32767,
         21313},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int16_t> samples;
        // 300 frames are less than a block, so one read returns them all and the rest of that
        // block is padding.
        for (int f = 0; f < 300; ++f) {
            samples.insert(samples.end(), c.frame.begin(), c.frame.end());
        }
        // One name without an extension serves all cases: each write replaces the previous file,
        // and the format has to be found from the content.
        const std::string path = dir.File("channels");
        write_shorts(path, c.format, c.channels, 44100, samples);
        std::string error;
        auto source = FileSource::Open(path, &error);
        ASSERT_TRUE(source) << error;
        EXPECT_EQ(source->FileChannels(), c.channels);
        std::vector<int> counts;
        const std::vector<Block> blocks = read_all(*source, &counts);
        // Must be fatal: the lines below index blocks[0], which does not exist if nothing was
        // read.
        ASSERT_EQ(counts, std::vector<int>{300});
        EXPECT_EQ(blocks[0][0], c.left);
        EXPECT_EQ(blocks[0][1], c.right);
        // Frame f sits at 2 * f and 2 * f + 1, so this is the left sample of the last frame, 299,
        // and the next line looks at the first one after it.
        EXPECT_EQ(blocks[0][2 * 299], c.left);
        EXPECT_EQ(blocks[0][2 * 300], 0) << "padding after the last frame";
        EXPECT_EQ(blocks[0][kBlockSamples - 1], 0);
    }
}

// libsndfile fills the buffer it is given on the read that finds the end of
// an 8-bit file; the caller's block must still be as it was.
TEST_F(FileSourceTest, TheEndAfterWholeBlocksLeavesTheBlockAlone) {
    const int formats[] = {SF_FORMAT_WAV | SF_FORMAT_PCM_U8, SF_FORMAT_AIFF | SF_FORMAT_PCM_S8,
                           SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_PCM_24};
    for (const int format : formats) {
        for (const int channels : {1, 2}) {
            SCOPED_TRACE(testing::Message() << std::hex << format << ", " << channels << " ch");
            // Exactly two blocks of frames, so the end of the file falls on a block boundary and
            // the third read finds no audio at all, rather than a short block.
            const std::vector<int16_t> samples(size_t(2 * kBlockFrames * channels), 12800);
            const std::string path = dir.File("whole-blocks");
            write_shorts(path, format, channels, 8000, samples);
            std::string error;
            auto source = FileSource::Open(path, &error);
            ASSERT_TRUE(source) << error;
            Block block;
            ASSERT_EQ(source->ReadBlock(block), kBlockFrames);
            ASSERT_EQ(source->ReadBlock(block), kBlockFrames);
            // A marker that is neither silence nor the file's 12800, so padding with zeros, a
            // stray copy of audio or any other write into the block would be noticed.
            block.fill(0x5A5A);
            EXPECT_EQ(source->ReadBlock(block), 0);
            EXPECT_TRUE(std::all_of(block.begin(), block.end(),
                                    [](int16_t sample) { return sample == 0x5A5A; }));
            EXPECT_EQ(source->Problem(), "");
        }
    }
}

TEST_F(FileSourceTest, FloatSamplesBeyondFullScaleAreClipped) {
    const std::string path = dir.File("loud.wav");
    write_floats(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100,
                 {2.5f, -3.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.25f / 32768, 0.75f / 32768});
    std::string error;
    auto source = FileSource::Open(path, &error);
    ASSERT_TRUE(source) << error;
    const std::vector<Block> blocks = read_all(*source);
    ASSERT_EQ(blocks.size(), 1u);
    // Scaling is by 32768, then rounding, then clipping: 0.5 gives 16384, and 1.0 gives 32768, one
    // too many for int16_t, so 32767, while -1.0 fits exactly. The last pair scales to 0.25 and
    // 0.75, which become 0 and 1; truncation would make both 0.
    const std::vector<int16_t> want = {32767, -32768, 16384, -16384, 32767, -32768, 0, 1};
    EXPECT_EQ(std::vector<int16_t>(blocks[0].begin(), blocks[0].begin() + 8), want);
}

TEST_F(FileSourceTest, LossyFormatsDecodeToTheirLength) {
    struct Case {
        const char* name;
        int format;
        int rate;
    };
    // Opus gets 48000 because the codec does not take 44100.
    const Case cases[] = {
        {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100},
        {"tone.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000},
        {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SF_INFO check{};
        check.channels = 2;
        check.samplerate = c.rate;
        check.format = c.format;
        // Reports a format this build of libsndfile cannot write as a failure, but moves on so
        // that the remaining formats are still tested.
        if (!sf_format_check(&check)) {
            ADD_FAILURE() << "this libsndfile cannot write " << c.name;
            continue;
        }
        const int frames = c.rate;  // one second
        std::vector<float> samples(size_t(2 * frames));
        for (int f = 0; f < frames; ++f) {
            // Different levels and pitches on the two sides: the peaks should come near 0.5 *
            // 32768 = 16384 and 0.25 * 32768 = 8192. The tolerances below do not overlap, so
            // swapped channels would fail.
            samples[size_t(2 * f)] = 0.5f * std::sin(float(f) * 0.05f);
            samples[size_t(2 * f + 1)] = 0.25f * std::sin(float(f) * 0.07f);
        }
        write_floats(dir.File(c.name), c.format, 2, c.rate, samples);
        std::string error;
        auto source = FileSource::Open(dir.File(c.name), &error);
        ASSERT_TRUE(source) << error;
        int64_t total = 0;
        int peakLeft = 0, peakRight = 0;
        Block block;
        while (int n = source->ReadBlock(block)) {
            // Counted before the short block is skipped: its frames belong to the length even
            // though they are left out of the peaks.
            total += n;
            // A lossy codec's last frame rings where the tone stops: skip it.
            if (n < kBlockFrames) {
                continue;
            }
            for (int f = 0; f < n; ++f) {
                peakLeft = std::max(peakLeft, std::abs(int(block[size_t(2 * f)])));
                peakRight = std::max(peakRight, std::abs(int(block[size_t(2 * f + 1)])));
            }
        }
        // Lossy codecs work in frames of their own and may not give back the exact count, so 2304
        // frames either way are allowed, about 5% of the second written.
        EXPECT_NEAR(double(total), double(frames), 2 * 1152);
        EXPECT_NEAR(peakLeft, 16384, 2000);
        EXPECT_NEAR(peakRight, 8192, 1500);
        EXPECT_EQ(source->Problem(), "");
    }
}

// Keeps the first half of a file.
void truncate_to_half(const std::string& from, const std::string& to) {
    const auto size = std::filesystem::file_size(from);
    // Cuts a copy, leaving the original whole. copy_file throws if the target already exists, so
    // `to` must be a new name.
    std::filesystem::copy_file(from, to);
    std::filesystem::resize_file(to, size / 2);
}

TEST_F(FileSourceTest, TruncatedFilesAreReportedAfterTheAudioThatWasThere) {
    struct Case {
        const char* name;
        int format;
    };
    const Case cases[] = {
        // libsndfile reports no error for this one: only the count shows it.
        {"cut.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
        {"cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        // libsndfile trims these headers' lengths to the file without a word:
        // only the header's own figure shows it.
        {"cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"cut-float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"cut.au", SF_FORMAT_AU | SF_FORMAT_PCM_16},
        {"cut-rf64.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int frames = 2 * 44100;
        std::vector<float> samples(size_t(2 * frames));
        for (int f = 0; f < frames; ++f) {
            samples[size_t(2 * f)] = samples[size_t(2 * f + 1)] = 0.5f * std::sin(float(f) * 0.05f);
        }
        // The whole file gets a prefix so that the cut one can carry the plain name, which the
        // message is searched for below.
        const std::string whole = dir.File(std::string("whole-") + c.name);
        write_floats(whole, c.format, 2, 44100, samples);
        truncate_to_half(whole, dir.File(c.name));

        std::string error;
        auto source = FileSource::Open(dir.File(c.name), &error);
        ASSERT_TRUE(source) << error;
        // The length is still the one from before the cut; the shortfall can be told by comparing
        // it with what is read.
        EXPECT_EQ(source->TotalFrames(), frames);
        int64_t read = 0;
        Block block;
        while (int n = source->ReadBlock(block)) {
            read += n;
        }
        // Half the bytes of plain PCM hold about half of the 88200 frames. The bound is only a
        // quarter, 22050, because compressed audio is not spread evenly over its file.
        EXPECT_GT(read, frames / 4) << "the audio before the cut is kept";
        EXPECT_LT(read, frames);
        // Asked after the reading has ended, since some of these cuts come to light only when the
        // frames run out.
        const std::string problem = source->Problem();
        EXPECT_NE(problem.find("truncated"), std::string::npos) << problem;
        EXPECT_NE(problem.find(c.name), std::string::npos) << problem;
    }
}

// Overwrites four bytes at `offset` of a file.
void patch(const std::string& path, long offset, uint32_t littleEndian) {
    // Opening with both in and out keeps the existing content; out alone would empty the file.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offset);
    // Splits the value by shifts, lowest byte first as WAV stores it, so the result does not
    // depend on the byte order of the machine.
    const char bytes[4] = {char(littleEndian), char(littleEndian >> 8), char(littleEndian >> 16),
                           char(littleEndian >> 24)};
    file.write(bytes, 4);
}

TEST_F(FileSourceTest, WholeFilesAndLengthsLeftOpenAreNotReported) {
    // Ends in a block of just 7 frames, so a short last block must not be mistaken for a truncated
    // file.
    const int frames = 3 * kBlockFrames + 7;
    const std::vector<int16_t> samples(size_t(2 * frames), 1000);
    struct Case {
        const char* name;
        int format;
        uint32_t dataSize;  // written over a WAV's data chunk size; 1: left alone
        int64_t total;      // the length the source reports
    };
    const Case cases[] = {
        {"whole.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, frames},
        {"whole.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, frames},
        {"whole.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 1, frames},
        {"whole-rf64.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 1, frames},
        // Written to a pipe: the sizes were never filled in.
        {"streamed.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0xFFFFFFFFu, frames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        write_shorts(path, c.format, 2, 44100, samples);
        if (c.dataSize != 1) {
            // In the plain layout the RIFF header takes 12 bytes, the fmt chunk 8 + 16 and the
            // data chunk's id 4, which puts its size at 40 and the first sample at 44. The other
            // formats have different headers, so they must keep the value 1.
            patch(path, 40, c.dataSize);  // a plain 16-bit WAV's data size
        }
        std::string error;
        auto source = FileSource::Open(path, &error);
        ASSERT_TRUE(source) << error;
        // For the streamed case the header claims close to 4 GiB, so the right length can only
        // come from the size of the file itself.
        EXPECT_EQ(source->TotalFrames(), c.total);
        std::vector<int> counts;
        read_all(*source, &counts);
        int64_t read = 0;
        for (int n : counts) {
            read += n;
        }
        EXPECT_EQ(read, frames);
        EXPECT_EQ(source->Problem(), "");
    }
}

TEST_F(FileSourceTest, AFifoOrADirectoryIsRefusedWithoutWaitingForAWriter) {
    const std::string fifo = dir.File("music.wav");
    // Both names end like audio files, so the refusal has to come from the kind of file and not
    // from its extension.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    std::filesystem::create_directory(dir.File("album.flac"));
    struct Case {
        std::string path;
        const char* kind;
    };
    const Case cases[] = {{fifo, "a FIFO"}, {dir.File("album.flac"), "a directory"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Opening a FIFO for reading normally blocks until a writer appears, so the open runs in a
        // thread of its own and the test polls this flag. `error` and `opened` need no lock: the
        // test reads them only after join().
        std::atomic<bool> returned{false};
        std::string error;
        bool opened = true;
        std::thread opener([&] {
            opened = FileSource::Open(c.path, &error) != nullptr;
            returned.store(true);
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!returned.load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        // The thread has to be joined even on failure: destroying a joinable std::thread ends the
        // whole program, and joining while it is still blocked would hang the test.
        if (!returned.load()) {
            // Blocked in open() on the FIFO: a writer lets it go, and fails it.
            const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            // Joined before the writer is closed, so the FIFO keeps a writer until the blocked
            // open has returned.
            opener.join();
            close(writer);
            FAIL() << "the open waited for a writer";
        }
        opener.join();
        EXPECT_FALSE(opened);
        EXPECT_NE(error.find(c.path + ": cannot read as audio"), std::string::npos) << error;
        EXPECT_NE(error.find(std::string(c.kind) + ", not a regular file"), std::string::npos)
            << error;
    }
}

TEST_F(FileSourceTest, UnreadableFilesGiveAMessageNamingThem) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened below.
    std::ofstream(dir.File("noise.wav")) << "this is not audio at all";
    const std::string missing = dir.File("missing.flac");
    // One file exists but holds no audio, the other was never created; both must give a message
    // with the full path.
    for (const std::string& path : {dir.File("noise.wav"), missing}) {
        std::string error;
        EXPECT_FALSE(FileSource::Open(path, &error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace vuplay
