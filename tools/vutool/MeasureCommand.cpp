// vutool measure --meter TYPE [--rate HZ] [--reference DBFS] [--curve FILE]:
// the standard's test signals through the meter's own detectors (a sine
// switched on and off at the reference level, the tone bursts of the type's
// table, a steady sine at each printed mark), each figure printed beside the
// standard's requirement; exit 1 when one is outside it.
//
// --curve writes the step response for plotting, one `curve t level` line a
// millisecond (level in dB from the reference; VU in VU), then the
// standard's envelope as `envelope t low high` lines (inf where there is no
// bound); scripts/plot-step-response draws it.
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/Conformance.h"
#include "engine/MeterType.h"
#include "host/OptionParser.h"
#include "host/StandardOutput.h"
#include "storage/OutputFile.h"
#include "tools/vutool/Commands.h"
#include "tools/vutool/MeterOptions.h"

namespace {

constexpr double kStepOnSeconds = 1.5;

std::string number_text(double value) {
    char text[32];
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string requirement_text(const ConformanceFigure& f) {
    char text[96];
    std::snprintf(text, sizeof text, "%g (%g to %g)", f.nominal, f.low, f.high);
    return text;
}

// The step response and its envelope as text, for --curve.
std::string curve_text(MeterType type, double rate, int reference) {
    std::string text;
    char line[200];
    const double total = type == MeterType::kVu ? 3.0 : kStepOnSeconds + 4.0;
    std::snprintf(line, sizeof line,
                  "# vutool measure --meter %s: a 1 kHz sine at the reference level on at "
                  "0 s, off at %g s; %g Hz, reference %d dBFS\n",
                  meter_type_option(type), kStepOnSeconds, rate, reference);
    text += line;
    for (const StepPoint& p : step_response(type, rate, reference, kStepOnSeconds, total)) {
        std::snprintf(line, sizeof line, "curve %.4f %s\n", p.time_s,
                      number_text(p.level_db).c_str());
        text += line;
    }
    for (const EnvelopePoint& e : step_envelope(type, kStepOnSeconds)) {
        std::snprintf(line, sizeof line, "envelope %.4f %s %s\n", e.time_s,
                      number_text(e.low_db).c_str(), number_text(e.high_db).c_str());
        text += line;
    }
    return text;
}

}  // namespace

int measure_command(const std::vector<std::string>& args) {
    MeterTypeOptions meter;
    long rate = 48000;
    std::string curve;
    bool overwrite = false;
    cmdline::OptionParser parser("vutool measure");
    parser.Synopsis("--meter TYPE [--rate HZ] [--reference DBFS] [--curve FILE [-y]]")
        .Description(
            "Feeds the standard's test signals through the meter's own detectors, in 1024-\n"
            "frame blocks of 16-bit stereo as the meter gets them: a 1 kHz sine switched\n"
            "on and off at the reference level, the tone bursts of the type's table, and a\n"
            "steady sine at each printed mark. Prints each figure beside the standard's\n"
            "requirement and exits with 1 when one lies outside it.");
    add_meter_type_options(parser, &meter, MeterTypeUse::kStandardType);
    parser
        .Value("--rate", "HZ", "the sample rate, 32000 to 192000 (default 48000)",
               cmdline::integer(32000, 192000, &rate,
                                "must be a whole number of Hz from 32000 to 192000"))
        .Value("--curve", "FILE", "also write the step response and its envelope to FILE",
               cmdline::store(&curve))
        .WithOverwrite(&overwrite);
    if (const std::optional<int> status = parser.Handle(args)) {
        return *status;
    }
    if (!meter.type || !is_standard(*meter.type)) {
        return parser.UsageError(
            "--meter must name a standard type: vu, ppm-din, ppm-nordic, ppm-bbc or ppm-ebu");
    }
    const MeterType type = *meter.type;
    const int reference = int(meter.reference_dbfs.value_or(REFERENCE_DEFAULT_DBFS));
    const OutputRule rule{overwrite, {}};
    if (!curve.empty()) {
        if (const OutputRefusal refusal = check_output(curve, rule)) {
            std::fprintf(stderr, "vutool: %s\n", refusal.message.c_str());
            return refusal.ExitStatus();
        }
    }

    const std::vector<ConformanceFigure> figures =
        measure_conformance(type, double(rate), reference);
    std::printf("%s at %ld Hz, reference %d dBFS\n", meter_type_label(type), rate, reference);
    std::printf("%-34s %12s  %-24s %-4s %s\n", "figure", "measured", "required", "", "source");
    int failed = 0;
    for (const ConformanceFigure& f : figures) {
        const std::string measured = number_text(f.measured) + " " + f.unit;
        std::printf("%-34s %12s  %-24s %-4s %s\n", f.what.c_str(), measured.c_str(),
                    requirement_text(f).c_str(), f.Passes() ? "ok" : "OUT", f.source.c_str());
        failed += f.Passes() ? 0 : 1;
    }
    if (failed > 0) {
        std::printf("%d of %zu figures outside the requirement\n", failed, figures.size());
    } else {
        std::printf("all %zu figures within the requirements\n", figures.size());
    }
    cmdline::flush_standard_output();
    if (!curve.empty()) {
        const std::string text = curve_text(type, double(rate), reference);
        if (const OutputRefusal refusal = write_output(curve, rule, text.data(), text.size())) {
            std::fprintf(stderr, "vutool: %s\n", refusal.message.c_str());
            return refusal.ExitStatus();
        }
    }
    return failed > 0 ? cmdline::kExitFailure : cmdline::kExitOk;
}
