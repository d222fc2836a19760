// The true peak of ITU-R BS.1770-4, Annex 2: the signal oversampled four
// times by the Recommendation's 48-tap interpolating filter (four phases of
// 12 taps), and the largest magnitude of the four phases taken as each
// input sample's true peak. The peak lamp compares the largest with its
// threshold; the programme meters (QuasiPeak.h) rectify the oversampled
// signal, so that a tone reads as it would on the analogue instrument
// whatever falls between the samples.
//
// Each output is delayed by the filter's six samples (0.13 ms at 48 kHz);
// the last 11 samples of each channel are kept from block to block. A block
// is laid out as a window: those 11 samples, then the block's, so that the
// filter can be run on any part of it.
//
// Threads: one object per meter, run by one thread at a time. No
// allocation, lock or system call.
#pragma once

#include <cstdint>

constexpr int TRUE_PEAK_PHASES = 4;
constexpr int TRUE_PEAK_TAPS = 12;
constexpr int TRUE_PEAK_HISTORY = TRUE_PEAK_TAPS - 1;

// Annex 2's coefficients, [phase][tap]; phases 2 and 3 are phases 1 and 0
// reversed.
extern const float TRUE_PEAK_FILTER[TRUE_PEAK_PHASES][TRUE_PEAK_TAPS];
// The largest sum of a phase's coefficients' magnitudes: no output is
// larger than this times the largest magnitude of its 12 samples.
extern const float TRUE_PEAK_GAIN_BOUND;

class TruePeak {
public:
    // Lays the channel's kept samples and `frames` new ones out as a window
    // (TRUE_PEAK_HISTORY + frames floats).
    void Window(int channel, const float* samples, uint32_t frames, float* window) const;
    // Keeps the window's last samples for the next block.
    void Keep(int channel, const float* window, uint32_t frames);
    // The same straight from a block's samples, for a block not filtered.
    void KeepLast(int channel, const float* samples, uint32_t frames);
    // The largest magnitude of the samples kept.
    float KeptLargest(int channel) const;

    // The oversampled signal's magnitudes for samples from .. from + count
    // of a window's block: out[4 (i - from) + p] = |output of phase p| when
    // sample i enters (full scales), in time order.
    static void Filter(const float* window, uint32_t from, uint32_t count, float* out);
    // The largest of those magnitudes alone (what the lamp asks), cheaper.
    static float Largest(const float* window, uint32_t from, uint32_t count);

    // All of a block at once: Window, Filter, Keep.
    void Run(int channel, const float* samples, uint32_t frames, float* magnitudes);
    void Reset();

private:
    float fHistory[2][TRUE_PEAK_HISTORY] = {};
};
