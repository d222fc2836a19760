// vutool needles [options] FILE: the needles' path while the meter plays a
// file on the simulated clock, one `t kind left right drawn` line a step.
//
// t is in microseconds from the start of the file; kind is `b` for a block
// or `p` for a pulse that ran a ballistics step (the needles falling while
// no block comes); left and right are the needle positions after the step
// (%.9g); drawn is 1 where the step drew a frame. Pulses that only counted
// blocks print nothing. With --json the same steps come as one JSON array
// of objects {"t", "kind" ("block" or "pulse"), "left", "right", "drawn"},
// one a line, for editors' scripts. With --readings (a standard meter type)
// each line goes on with the two needles' readings in the type's unit (VU,
// dB, or BBC marks), "left_reading" and "right_reading" in JSON.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/MeterScale.h"
#include "host/StandardOutput.h"
#include "host/audio/AudioFile.h"
#include "tools/vutool/Commands.h"
#include "tools/vutool/HeadlessMeter.h"
#include "tools/vutool/MeterOptions.h"
#include "tools/vutool/MeterSimulation.h"

namespace {

// A reading to two decimals; a needle at rest on the VU scale reads -inf
// (null in JSON).
std::string reading_text(double reading, bool json) {
    if (std::isinf(reading)) {
        return json ? "null" : "-inf";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", reading);
    return text;
}

}  // namespace

int needles_command(const std::vector<std::string>& args) {
    MeterSettingsOptions options;
    std::vector<std::string> files;
    bool json = false;
    bool readings = false;
    cmdline::OptionParser parser("vutool needles");
    parser
        .Synopsis(
            "[--settings FILE] [--rise R] [--fall R] [--damping N] [--gain G]\n"
            "[--redraw N] [--meter TYPE] [--reference DBFS] [--peak-lamp on|off]\n"
            "[--readings] [--json] FILE")
        .Description(
            "Plays an audio file through the meter on a simulated clock and prints one line\n"
            "a step: t kind left right drawn. t is in microseconds from the start; kind is b\n"
            "for a block of 1024 frames or p for a pulse that moved the falling needles;\n"
            "left and right are the needle positions after the step, 0 to 1; drawn is 1\n"
            "where the step drew a frame. Block k comes at floor(k * 1024 * 1000000 / rate),\n"
            "the window's pulse every 33333 microseconds, a block first when both fall on\n"
            "the same microsecond; after the last block the pulses go on until both needles\n"
            "are at rest. With --json the same steps come as a JSON array of objects with\n"
            "the fields t, kind (\"block\" or \"pulse\"), left, right and drawn (true or\n"
            "false), one a line. With --readings (and a standard --meter type) each line\n"
            "goes on with the needles' readings in the type's unit, left_reading and\n"
            "right_reading in JSON (-inf at rest, null in JSON).");
    add_meter_settings_options(parser, &options);
    parser.Switch("--readings", "also print the needles' readings (VU, dB or BBC marks)",
                  &readings);
    parser.Switch("--json", "print the steps as JSON", &json);
    parser.Operands("file", 1, 1, &files);
    if (const std::optional<int> status = parser.Handle(args)) {
        return *status;
    }
    const std::string& path = files.front();

    SettingsRecord settings;
    MeterSettings meter_settings;
    std::string error, warning;
    if (!resolve_meter_settings(options, &settings, &meter_settings, &error, &warning)) {
        std::fprintf(stderr, "vutool: %s\n", error.c_str());
        return cmdline::kExitFailure;
    }
    if (!warning.empty()) {
        std::fprintf(stderr, "vutool: %s\n", warning.c_str());
    }
    const MeterType type = meter_type_from_code(meter_settings.meter_type);
    if (readings && !is_standard(type)) {
        return parser.UsageError(
            "--readings reads a printed scale: choose a standard type with --meter");
    }
    // The needles do not depend on the look: the built-in images spare the
    // user messages about images of a settings file.
    settings.default_back = settings.default_front = true;

    std::unique_ptr<vuplay::AudioSource> source = vuplay::open_audio_file(path, &error);
    if (!source) {
        std::fprintf(stderr, "vutool: %s\n", error.c_str());
        return cmdline::kExitFailure;
    }
    std::unique_ptr<HeadlessMeter> meter = HeadlessMeter::Build(settings, meter_settings, &error);
    if (!meter) {
        std::fprintf(stderr, "vutool: %s\n", error.c_str());
        return cmdline::kExitFailure;
    }
    MeterSimulation simulation(*meter, *source);
    if (simulation.Empty()) {
        const std::string problem = source->Problem();
        std::fprintf(stderr, "vutool: %s\n",
                     problem.empty() ? (path + ": holds no audio").c_str() : problem.c_str());
        return cmdline::kExitFailure;
    }
    const char* separator = json ? "[\n" : "";
    while (!simulation.Done()) {
        const MeterStep step = simulation.Step();
        if (step.kind == MeterStep::Kind::kCountPulse) {
            continue;
        }
        const bool block = step.kind == MeterStep::Kind::kBlock;
        char extra[96] = "";
        if (readings) {
            const double left = reading_of_position(type, step.left);
            const double right = reading_of_position(type, step.right);
            std::snprintf(extra, sizeof extra,
                          json ? ", \"left_reading\": %s, \"right_reading\": %s" : " %s %s",
                          reading_text(left, json).c_str(), reading_text(right, json).c_str());
        }
        if (json) {
            std::printf("%s{\"t\": %" PRId64
                        ", \"kind\": \"%s\", \"left\": %.9g, \"right\": %.9g, "
                        "\"drawn\": %s%s}",
                        separator, step.time, block ? "block" : "pulse", double(step.left),
                        double(step.right), step.drawn ? "true" : "false", extra);
            separator = ",\n";
            continue;
        }
        std::printf("%" PRId64 " %c %.9g %.9g %d%s\n", step.time, block ? 'b' : 'p',
                    double(step.left), double(step.right), step.drawn ? 1 : 0, extra);
    }
    if (json) {
        std::printf("%s]\n", *separator == '[' ? "[" : "\n");
    }
    cmdline::flush_standard_output();
    if (const std::string problem = source->Problem(); !problem.empty()) {
        std::fprintf(stderr, "vutool: %s\n", problem.c_str());
        return cmdline::kExitFailure;
    }
    return cmdline::kExitOk;
}
