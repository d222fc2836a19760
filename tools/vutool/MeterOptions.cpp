#include "tools/vutool/MeterOptions.h"

#include <cerrno>
#include <cstring>

#include "prefs/SettingsFile.h"
#include "storage/File.h"

namespace {

using Limits = SettingsLimits;

// The rates and the gain are kept as floats: the bounds are compared as
// the settings hold them.
cmdline::Setter optional_number(float low, float high, std::optional<double>* out,
                                std::string rule) {
    return [=](const std::string& value) {
        float number = 0;
        if (!cmdline::parse_float(value, low, high, &number)) {
            return rule;
        }
        *out = number;
        return std::string();
    };
}

cmdline::Setter optional_integer(long low, long high, std::optional<long>* out, std::string rule) {
    return [=](const std::string& value) {
        long number = 0;
        if (!cmdline::parse_integer(value, low, high, &number)) {
            return rule;
        }
        *out = number;
        return std::string();
    };
}

}  // namespace

void add_meter_settings_options(cmdline::OptionParser& parser, MeterSettingsOptions* options) {
    const char* rate_rule = "must be a number from 0.1 to 1.5 (full scales a second)";
    parser
        .Value("--settings", "FILE",
               "a settings file of the meter to take the settings from\n"
               "(default: the meter's defaults); the options below override it",
               cmdline::store(&options->settings_path))
        .Value("--rise", "R",
               "the needles' rise velocity, full scales a second, 0.1 to 1.5\n(default 0.54)",
               optional_number(Limits::kRateMin, Limits::kRateMax, &options->rise_rate, rate_rule))
        .Value("--fall", "R", "the needles' fall velocity, 0.1 to 1.5 (default 0.54)",
               optional_number(Limits::kRateMin, Limits::kRateMax, &options->fall_rate, rate_rule))
        .Value("--damping", "N", "how many blocks are averaged, 1 to 25 (default 10)",
               optional_integer(Limits::kDampingMin, Limits::kDampingMax, &options->damping,
                                "must be a whole number from 1 to 25"))
        .Value("--gain", "G", "the level's gain, 0.1 to 10 (default 1)",
               optional_number(Limits::kGainMin, Limits::kGainMax, &options->gain,
                               "must be a number from 0.1 to 10"))
        .Value("--redraw", "N", "blocks a frame, 1 to 5 (default 3)",
               optional_integer(Limits::kRedrawMin, Limits::kRedrawMax, &options->redraw_interval,
                                "must be a whole number from 1 to 5"));
}

bool resolve_meter_settings(const MeterSettingsOptions& options, SettingsRecord* settings,
                            std::string* error, std::string* warning) {
    *settings = SettingsRecord();
    if (!options.settings_path.empty()) {
        const std::string& path = options.settings_path;
        BFile file(path.c_str(), B_READ_ONLY);
        const status_t status = file.InitCheck();
        if (status != B_OK) {
            *error = "cannot open " + path + ": " +
                     (status == B_IS_A_DIRECTORY ? "it is a directory"
                      : status == B_BAD_TYPE     ? "it is not a regular file"
                                                 : strerror(errno));
            return false;
        }
        SettingsFileSource source(file);
        switch (ReadSettings(source, *settings)) {
            case SettingsLoad::kEmpty:
                *error = path + " is empty, not a meter settings file";
                return false;
            case SettingsLoad::kForeign:
                *error = path + " is not a meter settings file (its first byte is not 'C')";
                return false;
            case SettingsLoad::kPartial:
                *warning =
                    path +
                    " ends inside the record: the fields from the cut on keep their defaults";
                break;
            case SettingsLoad::kComplete:
                break;
        }
    }
    if (options.rise_rate) {
        settings->rise_rate = float(*options.rise_rate);
    }
    if (options.fall_rate) {
        settings->fall_rate = float(*options.fall_rate);
    }
    if (options.damping) {
        settings->damping = int32(*options.damping);
    }
    if (options.gain) {
        settings->gain = float(*options.gain);
    }
    if (options.redraw_interval) {
        settings->redraw_interval = int32(*options.redraw_interval);
    }
    return true;
}

void apply_skin_options(const SkinOptions& skin, SettingsRecord* settings) {
    if (!skin.background.empty()) {
        settings->default_back = false;
        settings->back_path = skin.background;
    }
    if (!skin.foreground.empty()) {
        settings->default_front = false;
        settings->front_path = skin.foreground;
    }
    if (skin.no_white_transparent) {
        settings->white_transparent = false;
    }
    if (skin.needle_given) {
        settings->needle_red = skin.needle[0];
        settings->needle_green = skin.needle[1];
        settings->needle_blue = skin.needle[2];
    }
}
