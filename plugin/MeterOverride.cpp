#include "plugin/MeterOverride.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/MeterType.h"
#include "prefs/SettingsCodec.h"
#include "storage/FileReplacement.h"

std::optional<int> meter_type_code(const std::string& name) {
    const std::optional<MeterType> type = meter_type_from_option(name);
    return type ? std::optional<int>(int(*type)) : std::nullopt;
}

std::string meter_type_names() {
    std::string names;
    for (int t = 0; t < METER_TYPE_COUNT; ++t) {
        names += t == 0 ? "" : t + 1 == METER_TYPE_COUNT ? " or " : ", ";
        names += meter_type_option(MeterType(t));
    }
    return names;
}

bool override_meter_settings(const std::string& path, const MeterOverride& change,
                             std::string* error) {
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
    }
    const SettingsFileShape shape = ClassifySettingsFile(bytes.data(), bytes.size());
    if (shape != SettingsFileShape::kEmpty && !IsMeterSettingsFile(shape)) {
        *error = path + " is not the meter's settings file: the meter settings were not set";
        return false;
    }
    // A whole record is kept byte for byte; a record cut short is written
    // again whole, with the defaults from the cut on, as the meter would.
    SettingsRecord record;
    MeterSettings meter;
    std::string out = EncodeSettings(record);
    if (shape != SettingsFileShape::kEmpty) {
        SettingsBytesSource source(bytes.data(), bytes.size());
        if (ReadStoredSettings(source, record) == SettingsLoad::kComplete) {
            out = bytes.substr(0, source.Position());
            ReadMeterSettings(source, meter);
        } else {
            ClampSettings(record);
            out = EncodeSettings(record);
        }
    }
    if (change.meter_type) {
        meter.meter_type = uint8(*change.meter_type);
    }
    if (change.reference_dbfs) {
        meter.reference_dbfs = *change.reference_dbfs;
    }
    if (change.peak_lamp) {
        meter.peak_lamp = *change.peak_lamp ? PEAK_LAMP_ON : PEAK_LAMP_OFF;
    }
    if (!(meter == MeterSettings())) {
        out += EncodeMeterSettings(meter);
    }
    if (replace_file_contents(path.c_str(), out.data(), out.size()) != B_OK) {
        FileReplacementFailure failure;
        count_failed_replacements(&failure);
        *error = "could not write the meter settings to " + path + " (" +
                 std::strerror(failure.error) + ")";
        return false;
    }
    return true;
}
