// The quasi-peak rectifier of the programme meters of IEC 60268-10: the
// rectified signal charges the reading quickly while it is above it, and
// the reading returns at a fixed rate in dB a second while it is not.
//
// The analogue instrument charges a capacitor through a diode, so it
// charges only near the crests of a tone, and the charge a burst leaves
// grows more slowly than one exponential would give: one time constant
// fitted to the integration time reads the standards' shorter bursts
// several dB too low. Two such stages side by side, one fast and one slow,
// their readings averaged, follow the published burst tables (see
// QuasiPeak.cpp for the fitted time constants and the tables they meet).
//
// Each stage runs on the signal oversampled four times (TruePeak.h), so
// that it charges as on the continuous waveform whatever the rate; for
// each oversampled magnitude u, at R = 4 rate:
//   z = d * max(z, z + k (u - z)),   k = 1 - e^(-1 / (tau R)),
// d the return per step: 10^(-(return dB / return time) / (20 R)).
//
// Readings are ratios to the reference: a steady 1 kHz sine at the
// reference level reads 1 (the alignment mark).
//
// Threads: one object per meter, stepped by one thread at a time. No
// allocation, lock or system call.
#pragma once

#include <cstdint>

#include "engine/MeterType.h"
#include "engine/TruePeak.h"

struct QuasiPeakBallistics {
    double fast_ms;    // the fast stage's time constant
    double slow_ms;    // the slow stage's
    double return_db;  // the return: this many dB ...
    double return_s;   // ... in this many seconds
};

// The ballistics of a programme meter type.
const QuasiPeakBallistics& quasi_peak_ballistics(MeterType type);

class QuasiPeak {
public:
    // For `type` (a PPM), samples at `rate` Hz and a reference sine of
    // `reference` amplitude (full scales). Keeps the readings.
    void Configure(MeterType type, double rate, float reference);
    // The same with ballistics of one's own (for fitting them).
    void Configure(const QuasiPeakBallistics& ballistics, double rate, float reference);

    // One block of both channels' oversampled magnitudes (TruePeak::Run's
    // output, 4 a frame); highest[c] is the highest reading of channel c
    // in the block (its reading when the block began included).
    void Process(const float* left, const float* right, uint32_t frames, float highest[2]);

    // The same a run of samples at a time, for StandardMeter, which skips
    // the oversampling where it can: BeginBlock, then for each run and
    // channel either Charge with its magnitudes or ReturnIfBelow, then
    // Highest.
    static constexpr uint32_t RUN = 32;  // samples a run
    void BeginBlock();
    void Charge(int channel, const float* magnitudes, uint32_t frames);
    // When no magnitude of the next `frames` samples can exceed `bound`:
    // true, and the stages returned over them, when neither stage could
    // charge there (the bound lies below both as they return); else false,
    // and nothing changed.
    bool ReturnIfBelow(int channel, float bound, uint32_t frames);
    float Highest(int channel) const;

    void Silence(uint64_t frames);
    float Reading(int channel) const;
    void Reset();

private:
    // In double: at 192 kHz a step returns the reading by one part in a
    // million, which single precision would round by a few per cent.
    double fRate = 0;
    double fFast = 0;  // k of each stage
    double fSlow = 0;
    double fDecay = 1;         // d
    double fScale = 1;         // reading = fScale * (z_fast + z_slow) / 2
    double fStage[2][2] = {};  // [channel][fast, slow]
    double fTop[2] = {};       // the block's highest fast + slow
    // d^i for i = 0 .. 4 RUN steps, and d^-i in single precision, for the
    // steps of a run at which a stage can charge (see Charge).
    double fReturn[TRUE_PEAK_PHASES * RUN + 1] = {};
    float fUndo[TRUE_PEAK_PHASES * RUN] = {};
    double fRunReturn = 1;  // d^(4 RUN)
};
