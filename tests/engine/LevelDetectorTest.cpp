// The level detector's arithmetic, checked against worked values.
#include "engine/LevelDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "engine/BlockSums.h"

namespace {

constexpr uint32_t FRAMES = 1024;

// A block of `FRAMES` frames whose samples alternate in sign, each of the
// given magnitude per channel.
std::vector<int16_t> square_block(int16_t left, int16_t right) {
    std::vector<int16_t> block(2 * FRAMES);
    for (uint32_t frame = 0; frame < FRAMES; ++frame) {
        const int sign = (frame % 2 == 0) ? 1 : -1;
        block[2 * frame] = static_cast<int16_t>(sign * left);
        block[2 * frame + 1] = static_cast<int16_t>(sign * right);
    }
    return block;
}

const std::vector<int16_t> SILENCE = square_block(0, 0);

MeterLevels feed(LevelDetector& detector, const std::vector<int16_t>& block, int times,
                 int32_t damping = 10, float gain = 1.0f) {
    MeterLevels levels{};
    for (int i = 0; i < times; ++i)
        levels = detector.NewData(block.data(), FRAMES, damping, gain);
    return levels;
}

struct WorkedValue {
    const char* input;
    int16_t left;
    int16_t right;
    float gain;
    int blocks;
    double expected_left;
    double expected_right;
};

TEST(LevelDetector, WorkedValuesFromAFreshRing) {
    const WorkedValue table[] = {
        {"silence", 0, 0, 1.0f, 10, 0.0, 0.0},
        {"silence, first block", 0, 0, 1.0f, 1, -0.5, -0.5},
        {"+-32767", 32767, 32767, 1.0f, 10, 1.279, 1.279},
        {"+-16384", 16384, 16384, 1.0f, 10, 1.000, 1.000},
        {"+-8192", 8192, 8192, 1.0f, 10, 0.740, 0.740},
        {"+-3277", 3277, 3277, 1.0f, 10, 0.447, 0.447},
        {"+-1638", 1638, 1638, 1.0f, 10, 0.279, 0.279},
        {"+-328", 328, 328, 1.0f, 10, 0.072, 0.072},
        {"left +-16384, right silent", 16384, 0, 1.0f, 10, 1.000, 0.0},
        {"+-8192 at gain 2", 8192, 8192, 2.0f, 10, 1.000, 1.000},
        {"+-16384, first block", 16384, 16384, 1.0f, 1, 0.500, 0.500},
    };
    for (const WorkedValue& row : table) {
        SCOPED_TRACE(row.input);
        LevelDetector detector;
        const MeterLevels levels =
            feed(detector, square_block(row.left, row.right), row.blocks, 10, row.gain);
        EXPECT_NEAR(levels.left, row.expected_left, 0.0005);
        EXPECT_NEAR(levels.right, row.expected_right, 0.0005);
        // A silent channel over a full ring reads exactly 0, not merely near it.
        if (row.blocks == 10 && row.expected_right == 0.0) {
            EXPECT_EQ(levels.right, 0.0f);
        }
        if (row.blocks == 10 && row.expected_left == 0.0) {
            EXPECT_EQ(levels.left, 0.0f);
        }
    }
}

TEST(LevelDetector, SilenceReadsNegativeUntilTheRingIsFullThenExactlyZero) {
    LevelDetector detector;
    for (int block = 1; block <= 12; ++block) {
        const MeterLevels levels = feed(detector, SILENCE, 1);
        if (block < 10) {
            EXPECT_FLOAT_EQ(levels.left, static_cast<float>(std::log10(std::sqrt(block / 10.0))))
                << "block " << block;
        } else {
            EXPECT_EQ(levels.left, 0.0f) << "block " << block;
            EXPECT_EQ(levels.right, 0.0f) << "block " << block;
        }
    }

    LevelDetector single;
    const MeterLevels at_once = feed(single, SILENCE, 1, 1);
    EXPECT_EQ(at_once.left, 0.0f);
    EXPECT_EQ(at_once.right, 0.0f);
}

TEST(LevelDetector, LoweringDampingToRingPosWritesEntryZeroNext) {
    LevelDetector detector;
    feed(detector, SILENCE, 5);
    ASSERT_EQ(detector.RingPos(), 5);

    // The loud block must land in entry 0, inside the new window of 5.
    // Had it gone to entry 5, the mean of entries 0..4 would be pure silence.
    const MeterLevels levels = feed(detector, square_block(16384, 16384), 1, 5);
    EXPECT_EQ(detector.RingPos(), 1);
    const double loud_squared = 100.0;  // (9x + 1)^2 with x = 1
    EXPECT_NEAR(levels.left, std::log10(std::sqrt((loud_squared + 4) / 5)), 0.001);
}

TEST(LevelDetector, RaisingDampingBringsOldEntriesBack) {
    LevelDetector detector;
    feed(detector, square_block(16384, 16384), 10);
    // Two silent blocks with damping 2 overwrite entries 0 and 1 only.
    EXPECT_EQ(feed(detector, SILENCE, 2, 2).left, 0.0f);
    // Back at 10 (the position wrapped to 0, so the new silent block goes to
    // entry 0 again), entries 2..9 still hold the loud blocks and count at once.
    const MeterLevels levels = feed(detector, SILENCE, 1, 10);
    EXPECT_NEAR(levels.left, std::log10(std::sqrt((2 * 1.0 + 8 * 100.0) / 10)), 0.001);
    EXPECT_EQ(detector.RingPos(), 1);
}

TEST(LevelDetector, DoublingGainEqualsDoublingTheSamples) {
    std::vector<int16_t> wave(2 * FRAMES), doubled(2 * FRAMES);
    for (uint32_t i = 0; i < 2 * FRAMES; ++i) {
        wave[i] = static_cast<int16_t>(12000 * std::sin(0.01 * i) + 300 * (i % 7));
        doubled[i] = static_cast<int16_t>(2 * wave[i]);
    }
    LevelDetector at_gain_two, at_gain_one;
    for (int block = 0; block < 12; ++block) {
        const MeterLevels a = feed(at_gain_two, wave, 1, 10, 2.0f);
        const MeterLevels b = feed(at_gain_one, doubled, 1, 10, 1.0f);
        EXPECT_EQ(a.left, b.left);
        EXPECT_EQ(a.right, b.right);
    }
}

TEST(LevelDetector, DampingOutsideTheOfferedRangeIsClamped) {
    // 0 (or negative) averages one block; above 25 averages the whole ring.
    LevelDetector low;
    EXPECT_EQ(feed(low, SILENCE, 1, 0).left, 0.0f);
    EXPECT_EQ(feed(low, SILENCE, 1, -3).left, 0.0f);

    LevelDetector high;
    EXPECT_FLOAT_EQ(feed(high, SILENCE, 1, 1000).left,
                    static_cast<float>(std::log10(std::sqrt(1.0 / 25))));
    feed(high, SILENCE, 30, 1000);
    EXPECT_LT(high.RingPos(), LEVEL_RING_SIZE);
}

// The detector as its header defines it: the plain float sums, then the
// formula in double, one channel at a time, the ring summed in entry order.
class PlainDetector {
public:
    MeterLevels NewData(const int16_t* samples, uint32_t count, int32_t damping, float gain) {
        const int32_t n = std::clamp<int32_t>(damping, 1, LEVEL_RING_SIZE);
        if (ring_pos >= n)
            ring_pos = 0;
        float sum[2];
        sum_block_plain(samples, count, sum);
        const double divisor = 32767.0f * std::floor(count * 0.5);
        for (int channel = 0; channel < 2; ++channel) {
            const double x = (sum[channel] * gain) / divisor;
            const double magnitude = 9.0f * x + 1;
            ring[ring_pos][channel] = static_cast<float>(magnitude * magnitude);
        }
        double mean[2] = {0.0, 0.0};
        for (int32_t entry = 0; entry < n; ++entry) {
            for (int channel = 0; channel < 2; ++channel)
                mean[channel] += ring[entry][channel];
        }
        ring_pos = ring_pos + 1 >= n ? 0 : ring_pos + 1;
        float level[2];
        for (int channel = 0; channel < 2; ++channel)
            level[channel] = static_cast<float>(std::log10(std::sqrt(mean[channel] / n)));
        return {level[0], level[1]};
    }

private:
    float ring[LEVEL_RING_SIZE][2] = {};
    int32_t ring_pos = 0;
};

uint32_t bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

TEST(LevelDetector, EqualsThePlainFormulaBitForBitOverLongRandomRuns) {
    // Runs of blocks of every loudness and length, damping changed now and
    // then (1..25 and beyond), at the offered gains, random ones between, and
    // gains that put ring entries outside the range whose sums are exact in
    // any order (0, negative, very large), alone or mixed into a run.
    const float gains[] = {0.1f, 1.0f, 3.7f, 10.0f, 0.0f, -0.05f, -1.0f, 500.0f, 1e6f, 1e30f};
    std::mt19937 random(1225);
    std::vector<int16_t> block;
    for (int run = 0; run < 60; ++run) {
        LevelDetector detector;
        PlainDetector plain;
        const bool odd_gains = run % 3 == 2;
        int32_t damping = 1 + int32_t(random() % 25);
        float gain = 1.0f;
        for (int step = 0; step < 400; ++step) {
            if (random() % 16 == 0)
                damping = int32_t(random() % 30) - 2;
            if (random() % 8 == 0) {
                const uint32_t pick = random() % (odd_gains ? 10 : 5);
                gain = pick < 4 || odd_gains
                           ? gains[pick]
                           : std::uniform_real_distribution<float>(0.1f, 10.0f)(random);
            }
            const uint32_t count = random() % 8 == 0 ? 1024 : 2 + random() % 40;
            const int32_t peak = int32_t(random() % 4 == 0 ? 0 : 1 << (random() % 16));
            block.resize(2 * count);
            for (int16_t& sample : block)
                sample = int16_t(int32_t(random() % (2 * peak + 1)) - peak);
            const MeterLevels got = detector.NewData(block.data(), count, damping, gain);
            const MeterLevels expected = plain.NewData(block.data(), count, damping, gain);
            ASSERT_EQ(bits(got.left), bits(expected.left))
                << "run " << run << ", step " << step << ": " << got.left << " instead of "
                << expected.left;
            ASSERT_EQ(bits(got.right), bits(expected.right))
                << "run " << run << ", step " << step << ": " << got.right << " instead of "
                << expected.right;
        }
    }
}

TEST(LevelDetector, TheAddOnWideDetectorIsOneObject) {
    EXPECT_EQ(&level_detector(), &level_detector());
}

}  // namespace
