// The standard meter types' detectors for both channels: the VU meter's
// ballistics (VuBallistics.h) or a programme meter's quasi-peak rectifier
// (QuasiPeak.h) on the true peak (TruePeak.h), and the peak lamp's true or
// sample peak, all from one block's samples.
//
// Threads: one object per meter window, stepped by the player's thread
// alone (VUMeter::NewData). The window's thread reads a copy (Snapshot)
// that the stepping thread publishes after each block. No allocation, lock
// or system call.
#pragma once

#include <cstdint>

#include "engine/MeterType.h"
#include "engine/QuasiPeak.h"
#include "engine/TruePeak.h"
#include "engine/VuBallistics.h"

struct StandardBlock {
    float highest[2];  // each needle's highest reading in the block (ratio)
    // Each channel's true peak (the largest of its samples and of the four
    // times oversampled signal) or sample peak, in full scales: at least
    // the `peaks_from` Process was given where it reaches that, and below
    // it where it does not; exact for `peaks_from` 0.
    float peak[2];
};

class StandardMeter {
public:
    // For `type` (a standard one), samples at `rate` Hz, the reference
    // level in dBFS and the lamp's peak kind. A change of type or reference
    // starts the needles from rest; a change of rate keeps them. Cheap when
    // nothing changed (the audio thread calls it for every block).
    void Configure(MeterType type, double rate, int reference_dbfs, bool sample_peak);

    // One block of interleaved stereo, any number of frames. Peaks matter
    // from `peaks_from` up (the lamp's threshold; 0 for every peak exact,
    // infinity for none): the four times oversampling runs only on runs of
    // samples that can reach it, or where a programme meter's stages can
    // charge.
    StandardBlock Process(const int16_t* samples, uint32_t frames, float peaks_from = 0);

    // The needles go through `frames` samples of silence.
    void Silence(uint64_t frames);
    // Each needle's reading now (ratio to the reference).
    float Reading(int channel) const;

    MeterType Type() const { return fType; }
    double Rate() const { return fRate; }
    bool Configured() const { return fRate > 0; }

private:
    MeterType fType = MeterType::kClassic;
    double fRate = 0;
    int fReference = 0;
    bool fSamplePeak = false;
    VuBallistics fVu;
    QuasiPeak fPpm;
    TruePeak fTruePeak;
};
