// vutool frame: one frame of the meter, composed by the meter's own window,
// view and renderer on the headless screen, written as an RGB PNG. For skin
// authors: user images go through the same loading as in the meter, so a
// file of the wrong size is reported with the meter's own alert text and
// replaced by the built-in image just as the meter replaces it.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/Bitmap.h"
#include "storage/OutputFile.h"
#include "tools/vutool/Arguments.h"
#include "tools/vutool/Commands.h"
#include "tools/vutool/HeadlessMeter.h"
#include "tools/vutool/MeterOptions.h"
#include "tools/vutool/ScaleOption.h"
#include "translation/PngEncoder.h"

namespace {

struct FrameOptions {
    double left = 0;
    double right = 0;
    SkinOptions skin;
    double scale = 1;
    MeterTypeOptions meter;
    std::string out;
    bool overwrite = false;
};

// Nothing when the options were read, else the exit status (after saying why
// or printing the help).
std::optional<int> read_options(const std::vector<std::string>& args, FrameOptions* options) {
    const char* position_rule = "must be a needle position from 0 to 1";
    cmdline::OptionParser parser("vutool frame");
    parser
        .Synopsis(
            "--left P --right P [--background IMG] [--foreground IMG]\n"
            "[--no-white-transparent] [--needle R,G,B] [--meter TYPE] [--reference DBFS]\n"
            "[--peak-lamp on|off] [--scale S] [-y] -o OUT.png")
        .Description(
            "Composes one frame with the meter's own window, view and renderer on the\n"
            "headless screen and writes it as an 8-bit RGB PNG, for skin authors.")
        .RequiredValue("--left", "P", "the left needle's position, 0 (rest) to 1 (full scale)",
                       cmdline::number(0, 1, &options->left, position_rule))
        .RequiredValue("--right", "P", "the right needle's position, 0 to 1",
                       cmdline::number(0, 1, &options->right, position_rule));
    add_skin_options(parser, &options->skin);
    add_meter_type_options(parser, &options->meter);
    add_scale_option(parser, &options->scale);
    parser.RequiredValue("-o", "OUT.png", "the PNG file to write", cmdline::store(&options->out))
        .WithOverwrite(&options->overwrite)
        .Finally([options]() -> std::string {
            if (!is_png_name(options->out)) {
                return "-o takes a .png name, not '" + options->out + "'";
            }
            return {};
        });
    return parser.Handle(args);
}

}  // namespace

int frame_command(const std::vector<std::string>& args) {
    FrameOptions options;
    if (const std::optional<int> status = read_options(args, &options)) {
        return *status;
    }

    // Refused before any work: an output that exists (without -y), that is
    // one of the images read, that cannot be written.
    const OutputRule rule{options.overwrite, {options.skin.background, options.skin.foreground}};
    if (const OutputRefusal refusal = check_output(options.out, rule)) {
        std::fprintf(stderr, "vutool: %s\n", refusal.message.c_str());
        return refusal.ExitStatus();
    }

    SettingsRecord settings;
    apply_skin_options(options.skin, &settings);
    MeterSettings meter_settings;
    apply_meter_type_options(options.meter, &meter_settings);
    std::string error;
    std::unique_ptr<HeadlessMeter> meter =
        HeadlessMeter::Build(settings, meter_settings, &error, float(options.scale));
    if (!meter) {
        std::fprintf(stderr, "vutool: %s\n", error.c_str());
        return cmdline::kExitFailure;
    }

    int status = meter->AlertsReported() > 0 ? cmdline::kExitFailure : cmdline::kExitOk;
    if (!meter->Compose(float(options.left), float(options.right))) {
        std::fprintf(stderr, "vutool: the meter drew no frame\n");
        return cmdline::kExitFailure;
    }
    const PixelSpan picture = meter->Frame().Span();
    std::string png;
    if (!encode_rgb_png(picture.bits, picture.width, picture.height, picture.bytes_per_row, &png)) {
        std::fprintf(stderr, "vutool: cannot write %s: out of memory\n", options.out.c_str());
        return cmdline::kExitFailure;
    }
    if (const OutputRefusal refusal = write_output(options.out, rule, png.data(), png.size())) {
        std::fprintf(stderr, "vutool: %s\n", refusal.message.c_str());
        return cmdline::kExitFailure;
    }
    return status;
}
