// The meter's settings as `needles` and `render` take them: a settings file
// read with the meter's own reader (or the defaults), then the flags over it.
#pragma once

#include <optional>
#include <string>

#include "engine/MeterType.h"
#include "host/OptionParser.h"
#include "prefs/SettingsCodec.h"
#include "tools/vutool/Arguments.h"

// --meter TYPE, --reference DBFS, --peak-lamp on|off: the meter type and its
// settings, over those of a settings file (or the defaults).
struct MeterTypeOptions {
    std::optional<MeterType> type;
    std::optional<long> reference_dbfs;
    std::optional<bool> peak_lamp;
};
// kAnyType: every type, Classic the default, and the lamp; kStandardType
// (for measure): a standard type alone, and no lamp.
enum class MeterTypeUse { kAnyType, kStandardType };
void add_meter_type_options(cmdline::OptionParser& parser, MeterTypeOptions* options,
                            MeterTypeUse use = MeterTypeUse::kAnyType);
// Lays the options given over `meter`.
void apply_meter_type_options(const MeterTypeOptions& options, MeterSettings* meter);

// --settings FILE, --rise R, --fall R, --damping N, --gain G, --redraw N.
struct MeterSettingsOptions {
    std::string settings_path;  // empty: the defaults
    std::optional<double> rise_rate;
    std::optional<double> fall_rate;
    std::optional<long> damping;
    std::optional<double> gain;
    std::optional<long> redraw_interval;
    MeterTypeOptions meter;  // added with the others
};
void add_meter_settings_options(cmdline::OptionParser& parser, MeterSettingsOptions* options);

// The settings: the file's fields (after the reader's range checks) or the
// defaults, with every flag given laid over them. False and a message when
// the file cannot be read or is not a settings file; a file that ends inside
// the record loads what it holds and says so in `warning`.
bool resolve_meter_settings(const MeterSettingsOptions& options, SettingsRecord* settings,
                            std::string* error, std::string* warning);
// The same, with the meter settings of the file's extension block (or the
// defaults) and the meter type options laid over them into `meter`. A
// damaged block is said in `warning`.
bool resolve_meter_settings(const MeterSettingsOptions& options, SettingsRecord* settings,
                            MeterSettings* meter, std::string* error, std::string* warning);

// The look given on the command line, laid over `settings`: each image
// given replaces the record's, --no-white-transparent and --needle replace
// theirs.
void apply_skin_options(const SkinOptions& skin, SettingsRecord* settings);
