// The conversion of decoded floats to 16-bit stereo, on plain memory.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "host/audio/StereoMix.h"

namespace vuplay {
namespace {

// One 16-bit step is 1/32768, so each input is written as a step count over 32768 and the expected
// value can be read off its numerator: 0.6 steps give 1, 0.4 give 0.
TEST(FloatToInt16, RoundsToNearestAndClipsAtBothEnds) {
    struct Case {
        float in;
        int16_t out;
    };
    // Dividing by 32768, a power of two, changes only the float's exponent, so the halfway cases
    // are true ties: 1.5 steps go up to 2, while -2.5 go to -2. At the top, 32766.5 also goes to
    // its even neighbour, 32766.
    const Case cases[] = {
        {0.0f, 0},
        {1.0f / 32768, 1},
        {-1.0f / 32768, -1},
        {0.4f / 32768, 0},
        {0.6f / 32768, 1},
        {-0.6f / 32768, -1},
        // Halfway between two steps: to the even one.
        {0.5f / 32768, 0},
        {1.5f / 32768, 2},
        {-2.5f / 32768, -2},
        {32766.5f / 32768, 32766},
        {-32767.5f / 32768, -32768},
        {32767.0f / 32768, 32767},
        {1.0f, 32767},  // +1.0 is one step beyond the largest 16-bit value
        {-1.0f, -32768},
        {1.5f, 32767},
        {-7.0f, -32768},
        {std::numeric_limits<float>::infinity(), 32767},
        {-std::numeric_limits<float>::infinity(), -32768},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(float_to_int16(c.in), c.out) << "in " << c.in;
    }
}

// A 16-bit value fits in a float's 24-bit significand and the division is exact, so equality is
// required with no tolerance. ASSERT stops at the first mismatch instead of reporting up to 65536.
TEST(FloatToInt16, EverySixteenBitValueSurvivesTheTripThroughFloat) {
    for (int v = -32768; v <= 32767; ++v) {
        ASSERT_EQ(float_to_int16(float(v) / 32768.0f), v);
    }
}

TEST(StereoMix, ConvertsEachChannelCountToStereo) {
    constexpr float k3dB = 0.70710678f;
    struct Case {
        const char* what;
        int channels;
        std::vector<float> frame;  // one frame in
        float left, right;         // expected, full scale 1.0
    };
    // In the last case the left side sums to 0.9 + 0.707 * 0.9, about 1.54, so the table expects
    // the clipped 1.0, which becomes 32767; the right side mirrors it and becomes -32768.
    const Case cases[] = {
        {"mono is doubled", 1, {0.25f}, 0.25f, 0.25f},
        {"stereo is copied", 2, {0.25f, -0.5f}, 0.25f, -0.5f},
        {"3.0: centre at -3 dB to both sides",
         3,
         {0.1f, 0.2f, 0.4f},
         0.1f + k3dB * 0.4f,
         0.2f + k3dB * 0.4f},
        {"quad: rears at -3 dB to their side",
         4,
         {0.1f, 0.2f, 0.4f, 0.3f},
         0.1f + k3dB * 0.4f,
         0.2f + k3dB * 0.3f},
        {"5.1: LFE dropped",
         6,
         {0.1f, 0.2f, 0.3f, 0.9f, 0.1f, 0.2f},
         0.1f + k3dB * 0.3f + k3dB * 0.1f,
         0.2f + k3dB * 0.3f + k3dB * 0.2f},
        {"loud 5.1 is clipped, not wrapped",
         6,
         {0.9f, -0.9f, 0.0f, 0.0f, 0.9f, -0.9f},
         1.0f,
         -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StereoMix mix(c.channels);
        ASSERT_EQ(mix.Channels(), c.channels);
        int16_t out[2];
        mix.Convert(c.frame.data(), 1, out);
        // The expected floats go through the same conversion as the output, so the comparison is
        // in whole 16-bit steps and rests on the FloatToInt16 tests above.
        EXPECT_EQ(out[0], float_to_int16(c.left));
        EXPECT_EQ(out[1], float_to_int16(c.right));
    }
}

TEST(StereoMix, EveryChannelOfAnyCountReachesAtLeastOneSideExceptTheLfe) {
    for (int channels = 1; channels <= 12; ++channels) {
        const std::vector<ChannelRole> roles = default_channel_roles(channels);
        ASSERT_EQ(int(roles.size()), channels);
        const StereoMix mix(roles);
        for (int c = 0; c < channels; ++c) {
            // Only the sum of the two gains is checked, so a channel that goes to one side alone
            // passes; a channel whose sum is zero would be lost from the mix.
            const SideGains g = mix.Gains()[size_t(c)];
            if (roles[size_t(c)] == ChannelRole::Lfe) {
                EXPECT_EQ(g.left + g.right, 0.0f);
            } else {
                EXPECT_GT(g.left + g.right, 0.0f) << channels << " channels, channel " << c;
            }
        }
    }
}

}  // namespace
}  // namespace vuplay
