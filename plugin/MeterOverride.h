// The meter settings a player sets for its user before it creates the
// plug-in (vuplay's --meter, --reference, --peak-lamp): laid over the meter
// settings block of the settings file, as the preferences window's Meter tab
// would set them, so the meter starts with them and keeps them.
//
// Threads: plain functions; the player's thread, before the plug-in exists.
#pragma once

#include <optional>
#include <string>

struct MeterOverride {
    std::optional<int> meter_type;      // a stored type code (prefs/SettingsCodec.h)
    std::optional<int> reference_dbfs;  // -24 to -8
    std::optional<bool> peak_lamp;

    bool Empty() const { return !meter_type && !reference_dbfs && !peak_lamp; }
};

// The names a command line takes for the meter types ("classic", "vu",
// "ppm-din", "ppm-nordic", "ppm-bbc", "ppm-ebu"), as a type code.
std::optional<int> meter_type_code(const std::string& name);
// "classic, vu, ppm-din, ppm-nordic, ppm-bbc or ppm-ebu".
std::string meter_type_names();

// The settings file's name in the folder the player gives the plug-in.
const char* meter_settings_file_name();

// What became of the settings asked for.
struct MeterOverrideResult {
    enum class Outcome {
        kKept,     // in the settings file: this run and the next ones use them
        kRunOnly,  // the file cannot take them: `settings` is the file's record
                   // (the defaults where none could be read) with them laid over
                   // it, for a copy of this run's own that the meter reads instead
        kRefused,  // the file is not the meter's: not set, the file left as it is
    };
    Outcome outcome = Outcome::kKept;
    std::string settings;  // kRunOnly: the whole file's bytes
    // What the player tells its user, or empty. A name that cannot be used
    // at all (a FIFO, a link loop) is told by the storage kit's notice, which
    // the opening left in the kit's log: the meter reading the copy instead
    // opens nothing that would tell it twice.
    std::string message;
};

// Writes `change` into the settings file at `path` (created when missing),
// the record's bytes kept as they are (a missing or empty file gets the
// default record), through the storage kit's StateFile, by the rules the
// meter's own save follows: a file that may not be written, by those rules,
// is never touched.
MeterOverrideResult override_meter_settings(const std::string& path, const MeterOverride& change);
