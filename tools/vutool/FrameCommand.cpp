// vutool frame: one frame of the meter, composed by the meter's own window,
// view and renderer on the headless screen, written as an RGB PNG. For skin
// authors: user images go through the same loading as in the meter, so a
// file of the wrong size is reported with the meter's own alert text and
// replaced by the built-in image just as the meter replaces it.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/Bitmap.h"
#include "tools/vutool/Arguments.h"
#include "tools/vutool/Commands.h"
#include "tools/vutool/HeadlessMeter.h"
#include "tools/vutool/MeterOptions.h"
#include "tools/vutool/ScaledFrame.h"

namespace {

struct FrameOptions {
    double left = 0;
    double right = 0;
    SkinOptions skin;
    long scale = 1;
    std::string out;
};

// Nothing when the options were read, else the exit status (after saying why
// or printing the help).
std::optional<int> read_options(const std::vector<std::string>& args, FrameOptions* options) {
    const char* position_rule = "must be a needle position from 0 to 1";
    cmdline::OptionParser parser("vutool frame");
    parser
        .Synopsis(
            "--left P --right P [--background IMG] [--foreground IMG]\n"
            "[--no-white-transparent] [--needle R,G,B] [--scale N] -o OUT.png")
        .Description(
            "Composes one frame with the meter's own window, view and renderer on the\n"
            "headless screen and writes it as an 8-bit RGB PNG, for skin authors.")
        .RequiredValue("--left", "P", "the left needle's position, 0 (rest) to 1 (full scale)",
                       cmdline::number(0, 1, &options->left, position_rule))
        .RequiredValue("--right", "P", "the right needle's position, 0 to 1",
                       cmdline::number(0, 1, &options->right, position_rule));
    add_skin_options(parser, &options->skin);
    add_scale_option(parser, &options->scale);
    parser.RequiredValue("-o", "OUT.png", "the PNG file to write", cmdline::store(&options->out));
    return parser.Handle(args);
}

// A picture (B_RGB32: bytes B, G, R, A) as 8-bit RGB without alpha.
bool write_rgb_png(const PixelSpan& picture, const std::string& path) {
    const int width = picture.width;
    const int height = picture.height;
    const int32 row_bytes = picture.bytes_per_row;
    const unsigned char* bits = picture.bits;
    std::vector<unsigned char> rgb(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* in = bits + size_t(y) * size_t(row_bytes) + size_t(x) * 4;
            unsigned char* out = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(rgb.data(), width, height, 24,
                                                              width * 3, SDL_PIXELFORMAT_RGB24);
    if (!surface) {
        std::fprintf(stderr, "vutool: cannot write %s: %s\n", path.c_str(), SDL_GetError());
        return false;
    }
    const bool written = IMG_SavePNG(surface, path.c_str()) == 0;
    if (!written) {
        std::fprintf(stderr, "vutool: cannot write %s: %s\n", path.c_str(), IMG_GetError());
    }
    SDL_FreeSurface(surface);
    return written;
}

}  // namespace

int frame_command(const std::vector<std::string>& args) {
    FrameOptions options;
    if (const std::optional<int> status = read_options(args, &options)) {
        return *status;
    }

    SettingsRecord settings;
    apply_skin_options(options.skin, &settings);
    std::string error;
    std::unique_ptr<HeadlessMeter> meter = HeadlessMeter::Build(settings, &error);
    if (!meter) {
        std::fprintf(stderr, "vutool: %s\n", error.c_str());
        return cmdline::kExitFailure;
    }

    int status = meter->AlertsReported() > 0 ? cmdline::kExitFailure : cmdline::kExitOk;
    if (!meter->Compose(float(options.left), float(options.right))) {
        std::fprintf(stderr, "vutool: the meter drew no frame\n");
        status = cmdline::kExitFailure;
    } else if (ScaledFrame scaled(int(options.scale));
               !write_rgb_png(scaled.Of(meter->Frame()), options.out)) {
        status = cmdline::kExitFailure;
    }
    return status;
}
