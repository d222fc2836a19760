// The VU meter of IEC 60268-17 (ANSI C16.5): a full-wave rectified average
// read through the moving-coil instrument, a second-order system
//
//   y'' + 2 zeta wn y' + wn^2 y = wn^2 |x|
//
// with y the needle's reading. The standard's step: a sine switched on at
// the reference level brings the needle to 99 % of its steady reading in
// 300 ms, overshooting by 1.0 to 1.5 %; it falls back the same way. An
// overshoot of 1.25 % gives zeta = -ln 0.0125 / sqrt(pi^2 + ln^2 0.0125)
// = 0.81272; the step response then first reaches 0.99 at wn t = 4.05357,
// so wn = 4.05357 / 0.3 s = 13.5119 rad/s (2.150 Hz).
//
// The system is run exactly, sample by sample, in its discrete form: for a
// sample period T the state [y, y'] goes to Ad [y, y'] + Bd |x|, with
// Ad = e^(A T). A run of SUB_BLOCK samples is one step of Ad^SUB_BLOCK plus
// two dot products of the samples with the rows of the run's impulse
// response: the same sums, in another order, as sample by sample, and
// vectorised. The needle's highest reading is taken at the end of every run
// (every 0.7 ms at 48 kHz), where the needle, a 2 Hz instrument, has moved
// by a few hundredths of a dB at most.
//
// Readings are ratios to the reference: a steady sine at the reference
// level reads 1 (0 VU): |x| is divided by the reference sine's rectified
// average, 2 A / pi for its amplitude A.
//
// Threads: one object per meter, stepped by one thread at a time (the
// player's, through VUMeter::NewData). No allocation, lock or system call.
#pragma once

#include <cstdint>

#include "engine/MeterSamples.h"

class VuBallistics {
public:
    static constexpr double ZETA = 0.81272;
    static constexpr double OMEGA = 13.5119;  // wn, rad/s
    static constexpr int SUB_BLOCK = 64;

    // For samples at `rate` Hz and a reference sine of `reference`
    // amplitude (full scales). Keeps the needles where they are.
    void Configure(double rate, float reference);

    // Both channels' samples of one block (at most DETECTOR_MAX_FRAMES);
    // highest[c] is the highest reading channel c took in the block (its
    // reading when the block began included).
    void Process(const float* left, const float* right, uint32_t frames, float highest[2]);
    // The same from interleaved 16-bit stereo, which also gives each
    // channel's largest |sample| (for the peak lamp).
    void Process(const int16_t* samples, uint32_t frames, float highest[2], int32_t largest[2]);

    // The needles after `frames` samples of silence, without changing them.
    void ReadingsAfterSilence(uint64_t frames, float readings[2]) const;
    // The needles go through `frames` samples of silence.
    void Silence(uint64_t frames);

    float Reading(int channel) const { return float(fState[channel][0]); }
    void Reset();

    // For tests and vutool measure: the state of a channel as [y, y'].
    const double* State(int channel) const { return fState[channel]; }

private:
    double fRate = 0;
    float fScale = 0;  // 1 / the reference sine's rectified average
    // Ad and Bd of one sample, Ad^SUB_BLOCK, and the run's weights:
    // fWeights[r][j] = (Ad^(SUB_BLOCK - 1 - j) Bd)[r] * fScale.
    double fStep[2][2] = {};
    double fInput[2] = {};
    double fRun[2][2] = {};
    alignas(32) float fWeights[2][SUB_BLOCK] = {};
    alignas(32) float fSampleWeights[2][SUB_BLOCK] = {};  // the same per 16-bit step
    // The runs' sums into the needles: the step after the dot products.
    void Advance(const float (*sums)[2][DETECTOR_MAX_FRAMES / SUB_BLOCK], uint32_t runs,
                 const float* const tails[2], uint32_t tail, float highest[2]);
    double fState[2][2] = {};  // [channel][y, y']
};
