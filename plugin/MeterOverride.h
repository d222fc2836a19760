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

// Writes `change` into the settings file at `path` (created when missing),
// the record's bytes kept as they are (a missing or empty file gets the
// default record). False and why, leaving the file as it was, when the file
// is not the meter's settings file or cannot be written.
bool override_meter_settings(const std::string& path, const MeterOverride& change,
                             std::string* error);
