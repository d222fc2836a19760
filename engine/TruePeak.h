// The true peak of ITU-R BS.1770-4, Annex 2: the signal oversampled four
// times by the Recommendation's 48-tap interpolating filter (four phases of
// 12 taps), and the largest magnitude of the four phases taken as each
// input sample's true peak. The peak lamp compares the largest with its
// threshold; the programme meters (QuasiPeak.h) rectify the oversampled
// signal, so that a tone reads as it would on the analogue instrument
// whatever falls between the samples.
//
// Each output is delayed by the filter's six samples (0.13 ms at 48 kHz);
// the last 11 samples of each channel are kept from block to block.
//
// Threads: one object per meter, run by one thread at a time. No
// allocation, lock or system call.
#pragma once

#include <cstdint>

constexpr int TRUE_PEAK_PHASES = 4;
constexpr int TRUE_PEAK_TAPS = 12;

// Annex 2's coefficients, [phase][tap]; phases 2 and 3 are phases 1 and 0
// reversed.
extern const float TRUE_PEAK_FILTER[TRUE_PEAK_PHASES][TRUE_PEAK_TAPS];

class TruePeak {
public:
    // The oversampled signal's magnitudes for `frames` samples of one
    // channel: magnitudes[4 i + p] = |output of phase p| when sample i
    // enters (full scales), 4 * frames values in time order.
    void Run(int channel, const float* samples, uint32_t frames, float* magnitudes);
    void Reset();

private:
    // The channel's last TRUE_PEAK_TAPS - 1 samples, oldest first.
    float fHistory[2][TRUE_PEAK_TAPS - 1] = {};
};
