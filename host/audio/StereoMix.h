// Conversion of decoded audio of any channel count to the player's 16-bit
// stereo: mono is doubled, stereo copied, more channels are mixed down with a
// gain per channel and side, and every sample is rounded and clipped.
#pragma once

#include <cstdint>
#include <vector>

namespace vuplay {

// Where a decoded channel sits, as far as the downmix cares.
enum class ChannelRole {
    Mono,
    Left,
    Right,
    Center,     // front centre: both sides at -3 dB
    SurroundL,  // side or rear left: left at -3 dB
    SurroundR,
    RearCenter,  // rear or top centre: both sides at -6 dB
    Lfe,         // dropped: a level meter should not swing on the subwoofer feed
};

struct SideGains {
    float left = 0;
    float right = 0;
};

class StereoMix {
public:
    // The usual layout for a channel count, in the order of WAV and most
    // files (L R C LFE BL BR SL SR).
    explicit StereoMix(int channels);
    // A layout the decoder reported.
    explicit StereoMix(const std::vector<ChannelRole>& roles);

    int Channels() const { return int(fGains.size()); }
    const std::vector<SideGains>& Gains() const { return fGains; }

    // Converts `frames` frames of interleaved floats (full scale +-1.0) to
    // interleaved 16-bit stereo.
    void Convert(const float* in, int frames, int16_t* out) const;

private:
    std::vector<SideGains> fGains;
};

// Full scale 1.0 maps to 32768, rounded to nearest (ties to even), clipped to
// -32768..32767; NaN becomes 0. 16-bit input read as float comes back exact.
// Inline and without a library call: it runs for every sample played.
inline int16_t float_to_int16(float value) {
    const float scaled = value * 32768.0f;
    if (!(scaled < 32767.0f)) {
        return scaled != scaled ? int16_t(0) : int16_t(32767);  // NaN fails every comparison
    }
    if (!(scaled > -32768.0f)) {
        return -32768;
    }
    // Within +-2^15, adding and taking away 1.5 * 2^23 rounds to the nearest
    // integer, ties to even, in the default rounding mode, as nearbyint does.
    constexpr float kRounder = 12582912.0f;
    return int16_t((scaled + kRounder) - kRounder);
}

std::vector<ChannelRole> default_channel_roles(int channels);

}  // namespace vuplay
