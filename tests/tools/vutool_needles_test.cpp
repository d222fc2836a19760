// vutool needles on a tiny file: the needles' path on the simulated clock,
// step by step, as the meter's own detector, ballistics and pulse move them.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "prefs/SettingsCodec.h"
#include "tests/tools/ToolRun.h"
#include "tests/tools/WavFile.h"

namespace {

struct Step {
    long long t;
    char kind;
    double left, right;
    int drawn;
};

std::vector<Step> parse_steps(const std::string& out) {
    std::vector<Step> steps;
    std::istringstream in(out);
    Step step{};
    while (in >> step.t >> step.kind >> step.left >> step.right >> step.drawn) {
        steps.push_back(step);
    }
    return steps;
}

// At 11171 Hz a block lasts 91665.9 us, about 2.75 pulses, so the pulses
// between blocks start the needles' fall; and block 4 comes at 366663 us,
// exactly on the 11th pulse.
constexpr int kRate = 11171;
constexpr int kBlocks = 5;

class VutoolNeedles : public testing::Test {
protected:
    void SetUp() override {
        // Left loud (the level climbs from 0.5 towards 1 as the ring fills),
        // right silent (its level is below 0: the needle stays at rest).
        write_wav(dir / "tone.wav", kRate, kBlocks * 1024,
                  [](int frame, int channel) { return channel == 0 ? square(frame, 16384) : 0; });
    }
    ToolResult Run(const std::string& args) { return run_vutool(dir.path(), "needles " + args); }

    // A settings file as the meter saves it, with these rates and interval.
    void WriteSettings(const std::string& leaf, float rise, int redraw) {
        SettingsRecord record;
        record.rise_rate = rise;
        record.redraw_interval = redraw;
        std::vector<unsigned char> bytes;
        struct Sink : SettingsSink {
            std::vector<unsigned char>* bytes;
            ssize_t Write(const void* data, size_t size) override {
                const auto* p = static_cast<const unsigned char*>(data);
                bytes->insert(bytes->end(), p, p + size);
                return ssize_t(size);
            }
        } sink;
        sink.bytes = &bytes;
        ::WriteSettings(sink, record);
        dir.Write(leaf, bytes);
    }

    TempDir dir;
};

TEST_F(VutoolNeedles, StepsFollowTheSimulatedClockInTimeOrder) {
    const ToolResult result = Run("--redraw 2 tone.wav");
    ASSERT_EQ(result.status, 0) << result.err;

    // Rise and fall 0.54 full scales a second: a step moves a needle by at
    // most 0.54 * dt. Pulses that only count blocks print nothing.
    const std::vector<Step> expected = {
        {0, 'b', 0, 0, 0},                    // the first step sets the clock: nothing moves
        {91665, 'b', 0.091665 * 0.54, 0, 1},  // every 2nd block draws
        // Pulses at 99999 (block seen) and 133332 (idle once); at 166665,
        // the second idle pulse, the needle falls for 75000 us.
        {166665, 'p', 0.091665 * 0.54 - 0.075 * 0.54, 0, 1},
        {183331, 'b', 0.091665 * 0.54 - 0.075 * 0.54 + 0.016666 * 0.54, 0, 0},
        {266664, 'p', 0, 0, 1},  // a fall of 0.045 from 0.018: at rest
        {274997, 'b', 0.008333 * 0.54, 0, 1},
        // Block 4 and the 11th pulse share 366663: the block comes first, so
        // the pulse sees it and no fall starts there.
        {366663, 'b', 0.008333 * 0.54 + 0.091666 * 0.54, 0, 0},
        // After the last block: idle at 399996, falling from 433329 on until
        // both needles rest.
        {433329, 'p', 0.008333 * 0.54 + 0.091666 * 0.54 - 0.066666 * 0.54, 0, 1},
        {466662, 'p', 0, 0, 1},
    };
    const std::vector<Step> steps = parse_steps(result.out);
    ASSERT_EQ(steps.size(), expected.size()) << result.out;
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        EXPECT_EQ(steps[i].t, expected[i].t);
        EXPECT_EQ(steps[i].kind, expected[i].kind);
        EXPECT_NEAR(steps[i].left, expected[i].left, 1e-7);
        EXPECT_EQ(steps[i].right, 0.0);
        EXPECT_EQ(steps[i].drawn, expected[i].drawn);
    }
}

TEST_F(VutoolNeedles, SettingsComeFromTheFileThenTheFlags) {
    WriteSettings("fast", 1.5f, 1);
    struct Case {
        const char* args;
        double left_after_block_1;  // 0.091665 s of rise
        std::vector<int> blocks_drawn;
    };
    const Case cases[] = {
        {"", 0.091665 * 0.54, {0, 0, 1, 0, 0}},
        {"--settings fast", 0.091665 * 1.5, {1, 1, 1, 1, 1}},
        {"--settings fast --rise 0.54 --redraw 2", 0.091665 * 0.54, {0, 1, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolResult result = Run(std::string(c.args) + " tone.wav");
        ASSERT_EQ(result.status, 0) << result.err;
        std::vector<Step> blocks;
        for (const Step& step : parse_steps(result.out)) {
            if (step.kind == 'b') {
                blocks.push_back(step);
            }
        }
        ASSERT_EQ(blocks.size(), size_t(kBlocks));
        EXPECT_NEAR(blocks[1].left, c.left_after_block_1, 1e-7);
        std::vector<int> drawn;
        for (const Step& block : blocks) {
            drawn.push_back(block.drawn);
        }
        EXPECT_EQ(drawn, c.blocks_drawn);
    }
}

// --json: one array, an object a line, holding the steps the lines hold.
TEST_F(VutoolNeedles, JsonHoldsTheSameStepsAsTheLines) {
    const ToolResult lines = Run("--redraw 2 tone.wav");
    const ToolResult json = Run("--redraw 2 --json tone.wav");
    ASSERT_EQ(json.status, 0) << json.err;
    const std::vector<Step> expected = parse_steps(lines.out);
    ASSERT_FALSE(expected.empty());
    std::istringstream in(json.out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "[");
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(std::getline(in, line));
        Step step{};
        char kind[8] = {}, drawn[8] = {}, end[4] = {};
        ASSERT_EQ(std::sscanf(line.c_str(),
                              "{\"t\": %lld, \"kind\": \"%7[a-z]\", \"left\": %lf, \"right\": "
                              "%lf, \"drawn\": %7[a-z]%3s",
                              &step.t, kind, &step.left, &step.right, drawn, end),
                  6)
            << line;
        EXPECT_EQ(step.t, expected[i].t);
        EXPECT_EQ(std::string(kind), expected[i].kind == 'b' ? "block" : "pulse");
        EXPECT_EQ(step.left, expected[i].left);
        EXPECT_EQ(step.right, expected[i].right);
        EXPECT_EQ(std::string(drawn), expected[i].drawn ? "true" : "false");
        EXPECT_EQ(std::string(end), i + 1 < expected.size() ? "}," : "}");
    }
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "]");
    EXPECT_FALSE(std::getline(in, line));
}

TEST_F(VutoolNeedles, InputItCannotUseIsAnErrorWithNothingPrinted) {
    dir.Write("notes.txt", {'h', 'i', '\n'});
    write_wav(dir / "empty.wav", 44100, 0, [](int, int) { return int16_t(0); });
    struct Case {
        const char* args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"", 2, "no file given"},
        {"missing.wav", 1, "missing.wav"},
        {"notes.txt", 1, "notes.txt: not an audio file vuplay can read ("},
        {"empty.wav", 1, "empty.wav: holds no audio"},
        {"--rise 2 tone.wav", 2, "--rise must be a number from 0.1 to 1.5"},
        {"--redraw 0 tone.wav", 2, "--redraw must be a whole number from 1 to 5"},
        {"--settings notes.txt tone.wav", 1, "notes.txt is not a meter settings file"},
        {"--settings missing tone.wav", 1, "cannot open missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolResult result = Run(c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

}  // namespace
