// The demo signal: deterministic, and loud and quiet enough on both sides
// that both needles travel across the scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "host/audio/DemoSource.h"
#include "host/audio/StereoMix.h"

namespace vuplay {
namespace {

// The meter's block reading: the mean absolute sample relative to full scale.
double block_level(const Block& block, int channel) {
    double sum = 0;
    for (int f = 0; f < kBlockFrames; ++f) {
        sum += std::abs(int(block[size_t(2 * f + channel)]));
    }
    return sum / (32767.0 * kBlockFrames);
}

TEST(DemoSource, TheSameRunGivesTheSameSamples) {
    DemoSource a, b;
    Block x, y;
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(a.ReadBlock(x), kBlockFrames);
        ASSERT_EQ(b.ReadBlock(y), kBlockFrames);
        ASSERT_EQ(x, y) << "block " << i;
    }
}

TEST(DemoSource, BothSidesSwingFromQuietToLoudAndDifferFromEachOther) {
    DemoSource demo;
    const int blocks = int(DemoSource::kSwingSeconds * DemoSource::kRate / kBlockFrames) + 1;
    double low[2] = {1, 1}, high[2] = {0, 0};
    double difference = 0;
    Block block;
    for (int i = 0; i < blocks; ++i) {
        demo.ReadBlock(block);
        for (int c = 0; c < 2; ++c) {
            low[c] = std::min(low[c], block_level(block, c));
            high[c] = std::max(high[c], block_level(block, c));
        }
        difference = std::max(difference, std::abs(block_level(block, 0) - block_level(block, 1)));
    }
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c == 0 ? "left" : "right");
        EXPECT_GT(low[c], 0.001) << "never silent: the needle leaves the rest";
        EXPECT_LT(low[c], 0.02) << "quiet enough to sink near the rest";
        EXPECT_GT(high[c], 0.15) << "loud enough to reach high on the scale";
    }
    EXPECT_GT(high[0], high[1]) << "the sides peak differently";
    EXPECT_GT(difference, 0.1) << "the sides move out of step";
    EXPECT_EQ(demo.TotalFrames(), -1);
}

TEST(DemoSource, BlocksHoldExactlyTheDefinitionsSamplesFarIntoARun) {
    // From the start, an hour in, a day in and ten days in: the fast
    // oscillators never drift from the definition, even by one step.
    constexpr int64_t kHour = int64_t(3600) * DemoSource::kRate;
    for (const int64_t start : {int64_t(0), kHour, 24 * kHour + 777, 240 * kHour + 12345}) {
        SCOPED_TRACE(start);
        DemoSource demo(start);
        Block block;
        for (int b = 0; b < 60; ++b) {
            ASSERT_EQ(demo.ReadBlock(block), kBlockFrames);
            for (int f = 0; f < kBlockFrames; ++f) {
                const int64_t frame = start + int64_t(b) * kBlockFrames + f;
                for (int c = 0; c < 2; ++c) {
                    ASSERT_EQ(block[size_t(2 * f + c)],
                              float_to_int16(float(DemoSource::SampleAt(frame, c))))
                        << "frame " << frame << " channel " << c;
                }
            }
        }
    }
}

TEST(DemoSource, NeverClips) {
    for (int64_t frame = 0; frame < int64_t(DemoSource::kSwingSeconds * DemoSource::kRate);
         frame += 7) {
        for (int c = 0; c < 2; ++c) {
            ASSERT_LT(std::abs(DemoSource::SampleAt(frame, c)), 1.0);
        }
    }
}

}  // namespace
}  // namespace vuplay
