// The standards' test signals through the standard meter types' own
// detectors (StandardMeter, fed 16-bit blocks as the meter is), and each
// figure measured beside the standard's requirement: what `vutool measure`
// prints and the README's plots are made from.
//
// Threads: plain functions; any thread. They allocate (vectors of figures
// and points): not for the audio path.
#pragma once

#include <string>
#include <vector>

#include "engine/MeterType.h"

struct ConformanceFigure {
    std::string what;  // "rise to 99 %", "5 kHz burst of 10 ms", ...
    std::string unit;  // "ms", "%", "dB", "s", or the scale's unit
    double measured;
    double nominal;  // the standard's figure
    double low;      // the range it allows
    double high;
    std::string source;  // the standard and its table or clause

    bool Passes() const { return measured >= low && measured <= high; }
};

// Every figure of the type's table at `rate` Hz with the reference at
// `reference_dbfs`: the step on and off, the tone bursts (PPMs), the return
// (PPMs) and a steady sine at each printed mark.
std::vector<ConformanceFigure> measure_conformance(MeterType type, double rate, int reference_dbfs);

// The step response: a 1 kHz sine at the reference level switched on at 0 s
// and off at `on_seconds`, the needle's reading (in dB relative to the
// reference; VU readings in VU) every `step_ms`.
struct StepPoint {
    double time_s;
    double level_db;
};
std::vector<StepPoint> step_response(MeterType type, double rate, int reference_dbfs,
                                     double on_seconds, double total_seconds, double step_ms = 1.0);

// The envelope a step response must keep to, as the standard states it (for
// the plots): the points a curve must reach by a time and may not pass.
struct EnvelopePoint {
    double time_s;
    double low_db;   // the reading must be at least this (-inf: no bound)
    double high_db;  // and at most this
};
std::vector<EnvelopePoint> step_envelope(MeterType type, double on_seconds);
