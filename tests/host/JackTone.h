// The tone the JACK test client plays: one sine period every kTonePeriod
// frames, so that any 1024 consecutive frames hold whole periods and every
// block of them has the same sum of absolute values, wherever it starts.
#pragma once

#include <array>
#include <cmath>

constexpr int kTonePeriod = 64;
constexpr float kToneLeft = 0.5f;
constexpr float kToneRight = 0.25f;

inline std::array<float, kTonePeriod> tone_period(float amplitude) {
    std::array<float, kTonePeriod> period{};
    for (int i = 0; i < kTonePeriod; ++i) {
        period[size_t(i)] = float(amplitude * std::sin(2 * M_PI * i / kTonePeriod));
    }
    return period;
}
