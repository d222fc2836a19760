/*
 * Mixes interleaved float frames down to 16-bit stereo. The constructor turns each channel's role
 * into a left and a right gain once; for more than two channels or for mono, Convert() adds up the
 * channels times these gains, and float_to_int16() rounds and clips the sums. A role's position in
 * the list is its channel's position in the frame.
 */
#include "host/audio/StereoMix.h"

#include <cmath>

namespace vuplay {

namespace {

// The square root of one half: a centre signal sent to both sides keeps its power, 0.5 + 0.5 = 1.
constexpr float kMinus3dB = 0.70710678f;
constexpr float kMinus6dB = 0.5f;

SideGains gains_for(ChannelRole role) {
    switch (role) {
        case ChannelRole::Mono:
            return {1, 1};
        case ChannelRole::Left:
            return {1, 0};
        case ChannelRole::Right:
            return {0, 1};
        case ChannelRole::Center:
            return {kMinus3dB, kMinus3dB};
        case ChannelRole::SurroundL:
            return {kMinus3dB, 0};
        case ChannelRole::SurroundR:
            return {0, kMinus3dB};
        case ChannelRole::RearCenter:
            return {kMinus6dB, kMinus6dB};
        case ChannelRole::Lfe:
            return {0, 0};
    }
    return {0, 0};
}

}  // namespace

std::vector<ChannelRole> default_channel_roles(int channels) {
    using R = ChannelRole;
    switch (channels) {
        case 1:
            return {R::Mono};
        case 2:
            return {R::Left, R::Right};
        case 3:
            return {R::Left, R::Right, R::Center};
        case 4:
            return {R::Left, R::Right, R::SurroundL, R::SurroundR};
        case 5:
            return {R::Left, R::Right, R::Center, R::SurroundL, R::SurroundR};
        case 6:
            return {R::Left, R::Right, R::Center, R::Lfe, R::SurroundL, R::SurroundR};
        case 7:
            return {R::Left,       R::Right,     R::Center,   R::Lfe,
                    R::RearCenter, R::SurroundL, R::SurroundR};
        default:
            break;
    }
    // Eight channels use this list as it is; ten add SurroundL and SurroundR at indices 8 and 9.
    // Zero or a negative count also comes here, and the resize leaves an empty list.
    std::vector<ChannelRole> roles = {R::Left,      R::Right,     R::Center,    R::Lfe,
                                      R::SurroundL, R::SurroundR, R::SurroundL, R::SurroundR};
    // Beyond 7.1 nobody agrees on an order: alternate the rest between the sides.
    for (int c = 8; c < channels; ++c) {
        roles.push_back(c % 2 == 0 ? R::SurroundL : R::SurroundR);
    }
    roles.resize(size_t(channels < 0 ? 0 : channels));
    return roles;
}

StereoMix::StereoMix(int channels) : StereoMix(default_channel_roles(channels)) {}

StereoMix::StereoMix(const std::vector<ChannelRole>& roles) {
    fGains.reserve(roles.size());
    for (ChannelRole role : roles) {
        fGains.push_back(gains_for(role));
    }
}

// The gains are not scaled to sum to 1: with six default channels all at 1.0, left is 1 + 0.707 +
// 0.707 = 2.414, which clips to 32767. `out` needs room for 2 * frames samples.
void StereoMix::Convert(const float* in, int frames, int16_t* out) const {
    const int channels = Channels();
    for (int f = 0; f < frames; ++f) {
        const float* frame = in + size_t(f) * size_t(channels);
        float sides[2] = {0, 0};
        if (channels == 2) {
            // The common case stays a plain copy, bit for bit.
            sides[0] = frame[0];
            sides[1] = frame[1];
        } else {
            for (int c = 0; c < channels; ++c) {
                sides[0] += fGains[size_t(c)].left * frame[c];
                sides[1] += fGains[size_t(c)].right * frame[c];
            }
        }
        for (int side = 0; side < 2; ++side) {
            out[2 * f + side] = float_to_int16(sides[side]);
        }
    }
}

}  // namespace vuplay
