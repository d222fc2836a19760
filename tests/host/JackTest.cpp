// vuplay --jack against a real JACK server (PrivateJack.h), with the fake
// add-on (FakeAddOn.cpp) recording every block it is handed and a small JACK
// client of ours (JackToneClient.cpp) playing a known tone.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "JackTone.h"
#include "PrivateJack.h"
#include "engine/LevelDetector.h"
#include "host/audio/AudioSource.h"
#include "host/audio/StereoMix.h"

namespace {

using namespace std::chrono_literals;
using vuplay::Block;
using vuplay::kBlockFrames;

// The tone as the file path would convert it, from any whole period on.
Block tone_block() {
    const std::array<float, kTonePeriod> periods[2] = {tone_period(kToneLeft),
                                                       tone_period(kToneRight)};
    Block block;
    for (int f = 0; f < kBlockFrames; ++f) {
        for (int side = 0; side < 2; ++side) {
            block[size_t(2 * f + side)] =
                vuplay::float_to_int16(periods[side][size_t(f % kTonePeriod)]);
        }
    }
    return block;
}

// A block's levels from a detector of its own, one block averaged, gain 1.
MeterLevels levels_of(const Block& block) {
    LevelDetector detector;
    return detector.NewData(block.data(), kBlockFrames, 1, 1.0f);
}

bool same_levels(const MeterLevels& a, const MeterLevels& b) {
    return a.left == b.left && a.right == b.right;
}

bool silent(const Block& block) {
    for (int16_t s : block) {
        if (s != 0) {
            return false;
        }
    }
    return true;
}

class JackTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(kJackd, X_OK) != 0) {
            GTEST_SKIP() << kJackd << " is not installed: no JACK server to test against";
        }
        if (!jack.Start(48000, 256)) {
            GTEST_SKIP() << "jackd cannot start here:\n" << jack.Log();
        }
    }

    // The tone client, up and playing.
    std::unique_ptr<Spawned> StartTone(bool stalling = false) {
        const std::string ready = dir.File("tone.ready." + std::to_string(tones++));
        std::vector<std::string> argv = {JACK_TONE_PATH, ready};
        if (stalling) {
            argv.push_back("stall");
        }
        auto tone = std::make_unique<Spawned>(argv, jack.Environment(), dir.File("tone.log"));
        const bool up =
            wait_for([&] { return std::filesystem::exists(ready) || !tone->Running(); }, 10s);
        if (!up || !std::filesystem::exists(ready)) {
            if (!jack.Running()) {
                ADD_FAILURE() << "jackd stopped:\n" << jack.Log();
            }
            ADD_FAILURE() << "the tone client did not start:\n" << read_file(dir.File("tone.log"));
            return nullptr;
        }
        return tone;
    }

    // Its stderr in VuplayLog(), or on `output`; `env` as for the environment.
    std::unique_ptr<Spawned> StartVuplay(std::vector<std::string> extra,
                                         const std::string& output = {},
                                         std::vector<std::string> env = {}) {
        std::vector<std::string> argv = {VUPLAY_PATH,          "--headless", "--settings-dir",
                                         dir.File("settings"), "--plugin",   FAKE_ADDON_PATH};
        argv.insert(argv.end(), extra.begin(), extra.end());
        env.insert(env.begin(), {"VU_DRIVER=headless", "FAKE_BLOCKS=1"});
        return std::make_unique<Spawned>(argv, jack.Environment(env),
                                         output.empty() ? dir.File("vuplay.log") : output);
    }

    std::string VuplayLog() const { return read_file(dir.File("vuplay.log")); }
    std::string FakeLog() const { return read_file(dir.File("settings/fake.log")); }

    std::vector<Block> Blocks() const {
        const std::string bytes = read_file(dir.File("settings/blocks.raw"));
        std::vector<Block> blocks(bytes.size() / sizeof(Block));
        for (size_t i = 0; i < blocks.size(); ++i) {
            std::memcpy(blocks[i].data(), bytes.data() + i * sizeof(Block), sizeof(Block));
        }
        return blocks;
    }

    // Blocks from `first` on that carry the tone at the levels the detector
    // gives the tone itself.
    int ToneBlocksFrom(size_t first) const {
        const MeterLevels tone = levels_of(tone_block());
        const std::vector<Block> blocks = Blocks();
        int count = 0;
        for (size_t i = first; i < blocks.size(); ++i) {
            count += same_levels(levels_of(blocks[i]), tone);
        }
        return count;
    }

    bool WaitForToneBlocks(size_t first, int count) {
        return wait_for([&] { return ToneBlocksFrom(first) >= count; }, 15s);
    }

    TempDir dir;
    PrivateJack jack{dir};
    int tones = 0;
};

TEST_F(JackTest, ATonePlayedIntoTheInputsReachesTheAddOnAtTheDetectorsLevelsAtAnyBufferSize) {
    auto tone = StartTone();
    ASSERT_TRUE(tone);
    // One port by its name, the other by a regular expression.
    auto vuplay = StartVuplay({"--jack", "--connect", "tone:out_left,tone:out_r.*"});
    ASSERT_TRUE(WaitForToneBlocks(0, 20)) << VuplayLog();

    // Every block from the first whole one of the tone on is the tone, the
    // left and right sides each at their own level: nothing lost or torn.
    // (The last block read may still be being written.)
    std::vector<Block> blocks = Blocks();
    blocks.pop_back();
    size_t first = 0;
    while (first < blocks.size() && silent(blocks[first])) {
        ++first;
    }
    ASSERT_LT(first + 1, blocks.size());
    const MeterLevels tone_levels = levels_of(tone_block());
    EXPECT_GT(tone_levels.left, tone_levels.right);
    for (size_t i = first + 1; i < blocks.size(); ++i) {
        const MeterLevels got = levels_of(blocks[i]);
        EXPECT_TRUE(same_levels(got, tone_levels))
            << "block " << i << ": " << got.left << " " << got.right;
    }

    // Periods longer than a block, and the server changing it under the input.
    Spawned resize({"/usr/bin/jack_bufsize", "2048"}, jack.Environment(), dir.File("bufsize.log"));
    ASSERT_EQ(resize.Wait(10s), 0) << read_file(dir.File("bufsize.log"));
    blocks = Blocks();
    EXPECT_TRUE(WaitForToneBlocks(blocks.size() + 2, 20)) << VuplayLog();

    vuplay->Signal(SIGINT);
    EXPECT_EQ(vuplay->Wait(10s), 0) << VuplayLog();
    EXPECT_NE(FakeLog().find("rate 48000"), std::string::npos) << FakeLog();
    EXPECT_NE(FakeLog().find("cleanup"), std::string::npos) << FakeLog();
}

TEST_F(JackTest, WithoutConnectTheInputsFollowTheFirstTwoPhysicalCapturePorts) {
    auto tone = StartTone();  // up: so is the server
    ASSERT_TRUE(tone);
    auto vuplay = StartVuplay({"--jack"});
    // jack_lsp -c: each port, then the ports connected to it, indented.
    const std::string expected =
        "vu-meter:in_left\n   system:capture_1\nvu-meter:in_right\n   system:capture_2\n";
    std::string listing;
    EXPECT_TRUE(wait_for(
        [&] {
            std::filesystem::remove(dir.File("lsp.log"));
            Spawned lsp({"/usr/bin/jack_lsp", "-c", "vu-meter:"}, jack.Environment(),
                        dir.File("lsp.log"));
            lsp.Wait(10s);
            listing = read_file(dir.File("lsp.log"));
            return listing == expected || !vuplay->Running();
        },
        15s));
    EXPECT_EQ(listing, expected) << VuplayLog();
}

TEST_F(JackTest, NoServerOrAPortThatIsNotThereIsAClearErrorAtTheStart) {
    auto tone = StartTone();  // its ports are among those listed
    ASSERT_TRUE(tone);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::vector<std::string> says;
    };
    const Case cases[] = {
        {"no such port: the ports that are there are listed",
         {"--jack", "--connect", "tone:out_left,nosuch:port"},
         {},
         {"\"nosuch:port\"", "\n  system:capture_1\n", "\n  tone:out_left\n",
          "\n  tone:out_right\n"}},
        {"no server under that name",
         {"--jack"},
         {"JACK_DEFAULT_SERVER=" + jack.Name() + "-absent"},
         {"cannot reach the JACK server \"" + jack.Name() + "-absent\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir.File("vuplay.log"));
        EXPECT_EQ(StartVuplay(c.args, {}, c.env)->Wait(10s), 1);
        for (const std::string& text : c.says) {
            const std::string logs = VuplayLog() + "jackd:\n" + jack.Log();
            EXPECT_NE(VuplayLog().find(text), std::string::npos) << text << " in\n" << logs;
        }
    }
}

TEST_F(JackTest, TheServerStoppedUnderARunningMeterIsMeteredAgainWhenItComesBack) {
    auto tone = StartTone();
    ASSERT_TRUE(tone);
    auto vuplay = StartVuplay({"--jack", "--connect", "tone:out_left,tone:out_right"});
    ASSERT_TRUE(WaitForToneBlocks(0, 5)) << VuplayLog();

    jack.Stop();
    const std::string lost = "vuplay: lost the JACK server";
    ASSERT_TRUE(wait_for([&] { return VuplayLog().find(lost) != std::string::npos; }, 10s))
        << VuplayLog();
    const size_t blocksWhenLost = Blocks().size();
    EXPECT_TRUE(vuplay->Running()) << "the meter stays open";

    // Back at another rate and period; the tone's ports come back later than
    // the server, and vuplay connects them once they are there.
    ASSERT_TRUE(jack.Start(44100, 512)) << jack.Log();
    const std::string back = "vuplay: the JACK server is back";
    ASSERT_TRUE(wait_for([&] { return VuplayLog().find(back) != std::string::npos; }, 10s))
        << VuplayLog();
    tone = StartTone();
    ASSERT_TRUE(tone);
    EXPECT_TRUE(WaitForToneBlocks(blocksWhenLost + 1, 5)) << VuplayLog();
    // vuplay may be back (metering silence) before Start has seen the server
    // up: the blocks of the new server are told by their rate. Before them, at
    // most the block that was on its way when the server went.
    const std::string fake = FakeLog();
    std::smatch rate;
    ASSERT_TRUE(std::regex_search(fake, rate, std::regex("rate 44100 from block ([0-9]+)")))
        << fake;
    EXPECT_LE(std::stoul(rate[1]), blocksWhenLost + 1) << "no blocks while the server is away";

    vuplay->Signal(SIGINT);
    EXPECT_EQ(vuplay->Wait(10s), 0) << VuplayLog();
    EXPECT_NE(FakeLog().find("cleanup"), std::string::npos) << FakeLog();
}

TEST_F(JackTest, StoppedWhileTheServerIsAwayItStillCleansUpAndExits) {
    auto tone = StartTone();
    ASSERT_TRUE(tone);
    auto vuplay = StartVuplay({"--jack"});
    ASSERT_TRUE(wait_for([&] { return !Blocks().empty(); }, 10s)) << VuplayLog();
    jack.Stop();
    ASSERT_TRUE(wait_for(
        [&] { return VuplayLog().find("lost the JACK server") != std::string::npos; }, 10s))
        << VuplayLog();
    vuplay->Signal(SIGINT);
    EXPECT_EQ(vuplay->Wait(5s), 0) << VuplayLog();
    EXPECT_NE(FakeLog().find("cleanup"), std::string::npos) << FakeLog();
}

// The xrun count of the last progress line on `text`, or -1 before the first:
// "JACK vu-meter  0:01  48000 Hz, 256 frames, 2 xruns", rewritten in place.
int last_xruns(const std::string& text) {
    static const std::regex line(
        "JACK vu-meter  [0-9:]+  48000 Hz, 256 frames, ([0-9]+) xruns?\x1b");
    int count = -1;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), line); m != std::sregex_iterator();
         ++m) {
        count = std::stoi((*m)[1]);
    }
    return count;
}

TEST_F(JackTest, XrunsAreCountedOnTheProgressLine) {
    Terminal terminal;
    ASSERT_FALSE(terminal.Path().empty()) << "no pseudo-terminal";
    auto vuplay = StartVuplay({"--jack"}, terminal.Path());
    ASSERT_TRUE(wait_for([&] { return last_xruns(terminal.Text()) >= 0; }, 15s))
        << terminal.Text() << VuplayLog();
    const int before = last_xruns(terminal.Text());
    auto tone = StartTone(/*stalling=*/true);
    ASSERT_TRUE(tone);
    EXPECT_TRUE(wait_for([&] { return last_xruns(terminal.Text()) > before; }, 15s))
        << terminal.Text();
}

}  // namespace
