#include "tools/vutool/Arguments.h"

#include "engine/LevelDetector.h"

void add_detector_options(cmdline::OptionParser& parser, DetectorOptions* options) {
    parser
        .Value("--damping", "N", "how many blocks are averaged, 1 to 25 (default 10)",
               cmdline::integer(1, LEVEL_RING_SIZE, &options->damping,
                                "must be a whole number from 1 to 25"))
        .Value("--gain", "G", "the level's gain, 0.1 to 10 (default 1)",
               cmdline::number(0.1, 10.0, &options->gain, "must be a number from 0.1 to 10"));
}

void add_skin_options(cmdline::OptionParser& parser, SkinOptions* options) {
    parser
        .Value("--background", "IMG", "a 300x100 image in place of the built-in dial",
               cmdline::store(&options->background))
        .Value("--foreground", "IMG", "a 300x100 image in place of the built-in cover",
               cmdline::store(&options->foreground))
        .Switch("--no-white-transparent",
                "lay a user foreground by its alpha, white pixels included\n"
                "(by default pure white is see-through)",
                &options->no_white_transparent)
        .Value("--needle", "R,G,B", "the needle colour, each from 0 to 255 (default 0,0,0)",
               [options](const std::string& value) {
                   if (!parse_colour(value, options->needle)) {
                       return std::string("must be R,G,B with each from 0 to 255");
                   }
                   options->needle_given = true;
                   return std::string();
               });
}

bool parse_colour(const std::string& text, unsigned char rgb[3]) {
    unsigned char parsed[3];
    size_t start = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const size_t comma = text.find(',', start);
        if ((channel < 2) != (comma != std::string::npos)) {
            return false;  // exactly two commas
        }
        const std::string part =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        long byte = 0;
        if (!cmdline::parse_integer(part, 0, 255, &byte)) {
            return false;
        }
        parsed[channel] = static_cast<unsigned char>(byte);
        start = comma + 1;
    }
    for (int channel = 0; channel < 3; ++channel) {
        rgb[channel] = parsed[channel];
    }
    return true;
}
