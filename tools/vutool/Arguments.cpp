#include "tools/vutool/Arguments.h"

#include "engine/LevelDetector.h"
#include "prefs/SettingsCodec.h"

#include <cmath>
#include <cstdio>
#include <numeric>

void add_detector_options(cmdline::OptionParser& parser, DetectorOptions* options) {
    parser
        .Value("--damping", "N", "how many blocks are averaged, 1 to 25 (default 10)",
               cmdline::integer(1, LEVEL_RING_SIZE, &options->damping,
                                "must be a whole number from 1 to 25"))
        .Value("--gain", "G", "the level's gain, 0.1 to 10 (default 1)",
               cmdline::single(SettingsLimits::kGainMin, SettingsLimits::kGainMax, &options->gain,
                               "must be a number from 0.1 to 10"));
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

bool parse_frame_rate(const std::string& text, double low, double high, FrameRate* rate) {
    const size_t slash = text.find('/');
    long num = 0, den = 1;
    constexpr long kMaxTerm = 1000000;
    double decimal = 0;
    if (slash == std::string::npos && cmdline::parse_integer(text, 1, kMaxTerm, &num)) {
        // a whole number
    } else if (slash == std::string::npos) {
        // A decimal: the NTSC rates as their exact fractions (29.97 is
        // 30000/1001), any other to a thousandth.
        if (!cmdline::parse_number(text, low, high, &decimal)) {
            return false;
        }
        num = std::lround(decimal * 1000);
        den = 1000;
        for (long whole : {24L, 30L, 48L, 60L, 120L}) {
            if (std::abs(decimal - double(whole) * 1000 / 1001) < 0.006) {
                num = whole * 1000;
                den = 1001;
            }
        }
        if (num < 1) {
            return false;
        }
    } else if (!cmdline::parse_integer(text.substr(0, slash), 1, kMaxTerm, &num) ||
               !cmdline::parse_integer(text.substr(slash + 1), 1, kMaxTerm, &den)) {
        return false;
    }
    const double value = double(num) / double(den);
    if (value < low || value > high) {
        return false;
    }
    const long common = std::gcd(num, den);
    rate->num = num / common;
    rate->den = den / common;
    return true;
}

std::string frame_rate_text(const FrameRate& rate) {
    if (rate.den == 1) {
        return std::to_string(rate.num);
    }
    char text[64];
    const double hundredths = std::round(rate.Value() * 100);
    if (std::abs(hundredths / 100 - rate.Value()) < 0.005) {
        std::snprintf(text, sizeof text, "%.2f", hundredths / 100);
    } else {
        std::snprintf(text, sizeof text, "%ld/%ld", rate.num, rate.den);
    }
    return text;
}

bool parse_time(const std::string& text, int64_t* microseconds) {
    // Up to two whole fields before the seconds, each "N:" with N minutes
    // (or hours, then minutes below 60).
    double seconds = 0;
    size_t start = 0;
    int fields = 0;
    for (size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1) {
        long whole = 0;
        if (++fields > 2 ||
            !cmdline::parse_integer(text.substr(start, colon - start), 0, 1000000, &whole) ||
            (fields == 2 && whole >= 60)) {
            return false;
        }
        seconds = seconds * 60 + double(whole) * 60;
    }
    double last = 0;
    if (!cmdline::parse_number(text.substr(start), 0, fields > 0 ? 59.999999 : 1e9, &last)) {
        return false;
    }
    seconds += last;
    *microseconds = int64_t(std::llround(seconds * 1e6));
    return true;
}
