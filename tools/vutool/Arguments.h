// What vutool's commands read from their command lines beyond the shared
// parser (host/OptionParser.h): the option groups that several commands take
// alike, and the values peculiar to vutool.
//
// A group is a struct with the values and a function that adds its options
// to a command's parser; a command that takes the group calls the function.
#pragma once

#include <cstdint>
#include <string>

#include "host/OptionParser.h"

// The level detector's settings, in the ranges the preferences window offers
// and with its defaults: --damping N, --gain G.
struct DetectorOptions {
    long damping = 10;
    double gain = 1.0;
};
void add_detector_options(cmdline::OptionParser& parser, DetectorOptions* options);

// The meter's look: --background IMG, --foreground IMG,
// --no-white-transparent, --needle R,G,B.
struct SkinOptions {
    std::string background;  // empty: the built-in dial
    std::string foreground;  // empty: the built-in cover
    bool no_white_transparent = false;
    unsigned char needle[3] = {0, 0, 0};
    bool needle_given = false;  // --needle was on the command line
};
void add_skin_options(cmdline::OptionParser& parser, SkinOptions* options);

// Three whole numbers 0..255 separated by commas: "R,G,B".
bool parse_colour(const std::string& text, unsigned char rgb[3]);

// A frame rate, a whole number, a fraction of two ("30000/1001") or a
// decimal ("29.97", taken as 30000/1001 as are the other NTSC rates),
// reduced to lowest terms.
struct FrameRate {
    long num = 30;
    long den = 1;
    double Value() const { return double(num) / double(den); }
};
// Between low and high frames a second; false for anything else.
bool parse_frame_rate(const std::string& text, double low, double high, FrameRate* rate);
// The rate as the user would write it: "30", "29.97" (to two decimals where
// that is exact enough), else "30000/1001".
std::string frame_rate_text(const FrameRate& rate);

// A time in seconds ("12.5"), minutes and seconds ("1:02.5") or hours too
// ("1:00:00"), from 0 up, into whole microseconds (rounded to nearest).
bool parse_time(const std::string& text, int64_t* microseconds);
