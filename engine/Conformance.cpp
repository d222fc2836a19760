#include "engine/Conformance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <span>

#include "engine/MeterScale.h"
#include "engine/QuasiPeak.h"
#include "engine/StandardMeter.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

double db(double ratio) {
    return ratio > 0 ? 20.0 * std::log10(ratio) : -kInfinity;
}

// Feeds a StandardMeter 16-bit stereo blocks of a tone or of silence, both
// channels alike, as the meter gets them.
class Feeder {
public:
    Feeder(MeterType type, double rate, int reference_dbfs) : fRate(rate) {
        fMeter.Configure(type, rate, reference_dbfs, false);
        fReference = std::pow(10.0, reference_dbfs / 20.0);
    }

    // `frames` frames of a sine `level_db` above the reference (-inf:
    // silence) in chunks of `chunk` frames; after each chunk `seen` gets
    // the time at its end, the reading then and the chunk's highest.
    template <class Seen>
    void Run(double level_db, double hz, uint64_t frames, uint32_t chunk, Seen seen) {
        const double amplitude =
            std::isinf(level_db) ? 0.0 : fReference * std::pow(10.0, level_db / 20.0) * 32767.0;
        int16_t block[2 * 1024];
        chunk = std::min<uint32_t>(chunk, 1024);
        while (frames > 0) {
            const uint32_t n = uint32_t(std::min<uint64_t>(chunk, frames));
            for (uint32_t i = 0; i < n; ++i) {
                const double phase = 2.0 * M_PI * hz * double(fToneFrame + i) / fRate;
                const int16_t s = int16_t(std::lround(amplitude * std::sin(phase)));
                block[2 * i] = block[2 * i + 1] = s;
            }
            fToneFrame = amplitude > 0 ? fToneFrame + n : 0;
            const StandardBlock result = fMeter.Process(block, n);
            fFrame += n;
            frames -= n;
            seen(double(fFrame) / fRate, double(fMeter.Reading(0)), double(result.highest[0]));
        }
    }

    uint64_t Frames(double seconds) const { return uint64_t(std::llround(seconds * fRate)); }
    double Now() const { return double(fFrame) / fRate; }

private:
    StandardMeter fMeter;
    double fRate;
    double fReference = 1;
    uint64_t fFrame = 0;
    uint64_t fToneFrame = 0;  // the tone starts at phase 0 at each onset
};

// The steady reading of a tone: its highest over the last 200 ms of 2 s.
double steady_reading(MeterType type, double rate, int reference, double level, double hz) {
    Feeder feed(type, rate, reference);
    double top = 0;
    feed.Run(level, hz, feed.Frames(2.0), 1024, [&](double t, double, double highest) {
        if (t >= 1.8) {
            top = std::max(top, highest);
        }
    });
    return top;
}

// When a rising or falling series first crosses `target`, interpolated
// between the two chunk ends around the crossing.
struct Crossing {
    double target;
    bool rising;
    double last_t = 0;
    double last_v = 0;
    double when = kInfinity;

    void See(double t, double v) {
        const bool past = rising ? v >= target : v <= target;
        if (past && std::isinf(when)) {
            when = v == last_v ? t : last_t + (t - last_t) * (target - last_v) / (v - last_v);
        }
        last_t = t;
        last_v = v;
    }
};

struct Burst {
    double hz;
    double ms;
    double expected_db;
    double tolerance_db;
};

constexpr Burst kTypeOneBursts[] = {
    {5000, 100, 0, 0.5},
    {5000, 10, -1, 0.5},
    {5000, 5, -2, 0.5},
};
constexpr Burst kTypeTwoBursts[] = {
    {5000, 100, 0, 0.5}, {5000, 10, -2, 0.5},  {5000, 5, -4, 0.75},
    {5000, 1.5, -9, 1},  {10000, 0.5, -17, 2},
};

bool type_one(MeterType type) {
    return type == MeterType::kPpmDin || type == MeterType::kPpmNordic;
}

std::string figure_text(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void measure_vu(double rate, int reference, std::vector<ConformanceFigure>* out) {
    const char* source = "IEC 60268-17";
    Feeder feed(MeterType::kVu, rate, reference);
    const uint32_t ms = uint32_t(std::max(1.0, rate / 1000));
    Crossing rise{0.99, true};
    double top = 0;
    feed.Run(0, 1000, feed.Frames(3.0), ms, [&](double t, double reading, double highest) {
        rise.See(t, reading);
        top = std::max(top, highest);
    });
    double steady = 0;
    feed.Run(0, 1000, feed.Frames(0.2), ms,
             [&](double, double reading, double) { steady = std::max(steady, reading); });
    const double off = feed.Now();
    Crossing fall{0.01 * steady, false};
    double under = 0;
    feed.Run(-kInfinity, 1000, feed.Frames(2.0), ms, [&](double t, double reading, double) {
        fall.See(t - off, reading);
        under = std::min(under, reading);
    });
    out->push_back({"step on: rise to 99 %", "ms", rise.when * 1000, 300, 270, 330, source});
    out->push_back({"step on: overshoot", "%", (top / steady - 1) * 100, 1.25, 1.0, 1.5, source});
    out->push_back({"step off: fall to 1 %", "ms", fall.when * 1000, 300, 270, 330, source});
    // The rectified mean of a sampled sine depends a little on where its
    // samples fall (-0.03 VU at worst for 1 kHz at 32 kHz).
    out->push_back({"steady sine at the reference", "VU", db(steady), 0, -0.05, 0.05, source});
}

void measure_ppm(MeterType type, double rate, int reference, std::vector<ConformanceFigure>* out) {
    const bool one = type_one(type);
    const char* burst_source = !one                         ? "EBU Tech 3205 table 2"
                               : type == MeterType::kPpmDin ? "IEC 60268-10 Type I, DIN 45406"
                                                            : "IEC 60268-10 Type I";
    for (const Burst& b :
         one ? std::span<const Burst>(kTypeOneBursts) : std::span<const Burst>(kTypeTwoBursts)) {
        const double steady = steady_reading(type, rate, reference, 0, b.hz);
        Feeder feed(type, rate, reference);
        double top = 0;
        auto seen = [&](double, double, double highest) { top = std::max(top, highest); };
        feed.Run(0, b.hz, feed.Frames(b.ms / 1000), 1024, seen);
        feed.Run(-kInfinity, b.hz, feed.Frames(0.1), 1024, seen);
        const std::string what =
            figure_text("%g kHz burst of ", b.hz / 1000) + figure_text("%g ms", b.ms);
        out->push_back({what, "dB", db(top / steady), b.expected_db, b.expected_db - b.tolerance_db,
                        b.expected_db + b.tolerance_db, burst_source});
    }

    const QuasiPeakBallistics& ballistics = quasi_peak_ballistics(type);
    Feeder feed(type, rate, reference);
    const uint32_t ms = uint32_t(std::max(1.0, rate / 1000));
    double top = 0, steady = 0;
    feed.Run(0, 1000, feed.Frames(1.0), ms,
             [&](double, double, double highest) { top = std::max(top, highest); });
    feed.Run(0, 1000, feed.Frames(0.2), ms,
             [&](double, double reading, double) { steady = std::max(steady, reading); });
    const double off = feed.Now();
    Crossing fall{steady * std::pow(10.0, -ballistics.return_db / 20), false};
    feed.Run(-kInfinity, 1000, feed.Frames(ballistics.return_s + 1.0), ms,
             [&](double t, double reading, double) { fall.See(t - off, reading); });
    const char* return_source = type == MeterType::kPpmDin ? "DIN 45406"
                                : type == MeterType::kPpmNordic
                                    ? "Nordic N9"
                                    : "EBU Tech 3205, IEC 60268-10 Type II";
    out->push_back({figure_text("step off: return by %g dB", ballistics.return_db), "s", fall.when,
                    ballistics.return_s, ballistics.return_s - 0.3, ballistics.return_s + 0.3,
                    return_source});
    const double overswing = one ? 0.3 : 0.5;
    out->push_back({"step on: overswing", "dB", db(top / steady), 0, 0, overswing,
                    one ? "IEC 60268-10 Type I" : "EBU Tech 3205"});
}

}  // namespace

std::vector<ConformanceFigure> measure_conformance(MeterType type, double rate,
                                                   int reference_dbfs) {
    std::vector<ConformanceFigure> figures;
    if (!is_standard(type)) {
        return figures;
    }
    if (type == MeterType::kVu) {
        measure_vu(rate, reference_dbfs, &figures);
    } else {
        measure_ppm(type, rate, reference_dbfs, &figures);
    }
    // A steady 1 kHz sine at each printed mark reads that mark, within a
    // tenth of a dB, or a quarter where the sine is a few 16-bit steps high
    // (below -50 dBFS). A mark above full scale cannot be reached.
    const MeterScale& scale = meter_scale(type);
    for (const ScaleMark& mark : scale.marks) {
        const double level = level_of_reading(type, mark.reading);
        const double dbfs = level + reference_dbfs;
        if (dbfs > 0) {
            continue;
        }
        double tolerance = dbfs < -50 ? 0.25 : 0.1;
        if (type == MeterType::kPpmBbc) {
            tolerance /= 4;  // marks are 4 dB apart
        }
        const double steady = steady_reading(type, rate, reference_dbfs, level, 1000);
        const double reading = reading_of_ratio(type, float(steady));
        const std::string label = mark.label ? mark.label : figure_text("%+g", mark.reading);
        figures.push_back({"steady sine at the mark " + label, scale.unit, reading, mark.reading,
                           mark.reading - tolerance, mark.reading + tolerance,
                           "the printed scale"});
    }
    return figures;
}

std::vector<StepPoint> step_response(MeterType type, double rate, int reference_dbfs,
                                     double on_seconds, double total_seconds, double step_ms) {
    std::vector<StepPoint> points;
    Feeder feed(type, rate, reference_dbfs);
    const uint32_t chunk = uint32_t(std::max(1.0, rate * step_ms / 1000));
    auto seen = [&](double t, double reading, double) { points.push_back({t, db(reading)}); };
    points.push_back({0, -kInfinity});
    feed.Run(0, 1000, feed.Frames(on_seconds), chunk, seen);
    feed.Run(-kInfinity, 1000, feed.Frames(total_seconds - on_seconds), chunk, seen);
    return points;
}

std::vector<EnvelopePoint> step_envelope(MeterType type, double on_seconds) {
    std::vector<EnvelopePoint> envelope;
    if (type == MeterType::kVu) {
        const double near = db(0.99), over = db(1.015), gone = db(0.01);
        envelope = {
            {0, -kInfinity, near},
            {0.27, -kInfinity, over},
            {0.33, near, over},
            {on_seconds, near, over},
            {on_seconds, gone, over},
            {on_seconds + 0.27, gone, kInfinity},
            {on_seconds + 0.33, -kInfinity, gone},
        };
        return envelope;
    }
    const QuasiPeakBallistics& b = quasi_peak_ballistics(type);
    const double over = type_one(type) ? 0.3 : 0.5;
    envelope = {
        {0, -kInfinity, over},
        {on_seconds, -kInfinity, over},
        {on_seconds + b.return_s - 0.3, -b.return_db, kInfinity},
        {on_seconds + b.return_s + 0.3, -kInfinity, -b.return_db},
    };
    return envelope;
}
