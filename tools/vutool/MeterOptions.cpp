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

void add_meter_type_options(cmdline::OptionParser& parser, MeterTypeOptions* options,
                            MeterTypeUse use) {
    const bool any = use == MeterTypeUse::kAnyType;
    parser
        .Value("--meter", "TYPE",
               any ? "the meter type: classic (default), vu, ppm-din, ppm-nordic, ppm-bbc\n"
                     "or ppm-ebu"
                   : "the standard type to measure: vu, ppm-din, ppm-nordic, ppm-bbc or\n"
                     "ppm-ebu",
               [options, any](const std::string& value) {
                   const std::optional<MeterType> type = meter_type_from_option(value);
                   if (!type || (!any && !is_standard(*type))) {
                       return std::string(any ? "must be classic, vu, ppm-din, ppm-nordic, "
                                                "ppm-bbc or ppm-ebu"
                                              : "must be vu, ppm-din, ppm-nordic, ppm-bbc or "
                                                "ppm-ebu");
                   }
                   options->type = *type;
                   return std::string();
               })
        .Value("--reference", "DBFS",
               "the dBFS of a sine that reads the type's alignment mark, -24 to -8\n"
               "(default -18)",
               optional_integer(REFERENCE_MIN_DBFS, REFERENCE_MAX_DBFS, &options->reference_dbfs,
                                "must be a whole number of dBFS from -24 to -8"));
    if (!any) {
        return;  // the lamp is not one of the standards' figures
    }
    parser.Value("--peak-lamp", "on|off",
                 "the peak lamp on each dial (default: on for the standard types, off\n"
                 "for classic)",
                 [options](const std::string& value) {
                     if (value != "on" && value != "off") {
                         return std::string("must be on or off");
                     }
                     options->peak_lamp = value == "on";
                     return std::string();
                 });
}

void apply_meter_type_options(const MeterTypeOptions& options, MeterSettings* meter) {
    if (options.type) {
        meter->meter_type = uint8(*options.type);
    }
    if (options.reference_dbfs) {
        meter->reference_dbfs = int32(*options.reference_dbfs);
    }
    if (options.peak_lamp) {
        meter->peak_lamp = *options.peak_lamp ? PEAK_LAMP_ON : PEAK_LAMP_OFF;
    }
}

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
    add_meter_type_options(parser, &options->meter);
}

bool resolve_meter_settings(const MeterSettingsOptions& options, SettingsRecord* settings,
                            std::string* error, std::string* warning) {
    MeterSettings meter;
    return resolve_meter_settings(options, settings, &meter, error, warning);
}

bool resolve_meter_settings(const MeterSettingsOptions& options, SettingsRecord* settings,
                            MeterSettings* meter, std::string* error, std::string* warning) {
    *settings = SettingsRecord();
    *meter = MeterSettings();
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
                if (ReadMeterSettings(source, *meter) == MeterSettingsLoad::kDamaged) {
                    *warning = path +
                               ": the meter settings after the record are damaged: the "
                               "meter's defaults are used";
                }
                break;
        }
    }
    apply_meter_type_options(options.meter, meter);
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
