#include "plugin/MeterOverride.h"

#include <cerrno>
#include <cstring>

#include "engine/MeterType.h"
#include "plugin/VUPlugin.h"
#include "prefs/SettingsCodec.h"
#include "storage/File.h"
#include "storage/FileReplacement.h"
#include "storage/StateFile.h"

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

const char* meter_settings_file_name() {
    return SETTINGS_FILE_NAME;
}

namespace {

// More than any file the meter writes: what is longer is not its own, and
// need not be read to the end to tell.
constexpr size_t kLongestRead = 64 * 1024;

// The file's bytes, at most kLongestRead and one; false on a read error.
bool read_start(BFile& file, std::string* bytes, int* error) {
    char buffer[4096];
    while (bytes->size() <= kLongestRead) {
        const ssize_t n = file.Read(buffer, sizeof buffer);
        if (n < 0) {
            *error = errno;  // as the failed read left it
            return false;
        }
        if (n == 0) {
            break;
        }
        bytes->append(buffer, size_t(n));
    }
    return true;
}

}  // namespace

MeterOverrideResult override_meter_settings(const std::string& path, const MeterOverride& change) {
    MeterOverrideResult result;
    StateFile state;
    BFile file;
    std::string bytes;
    const StateFile::Found found = state.Open(path.c_str(), &file);
    if (found == StateFile::Found::kFile) {
        int error = 0;
        if (!read_start(file, &bytes, &error)) {
            result.outcome = MeterOverrideResult::Outcome::kRefused;
            result.message = "could not read " + state.Path() + " (" + std::strerror(error) +
                             "): the meter settings were not set";
            return result;
        }
    }
    file.Unset();
    const SettingsFileShape shape = ClassifySettingsFile(bytes.data(), bytes.size());
    if (shape != SettingsFileShape::kEmpty && !IsMeterSettingsFile(shape)) {
        // The meter sets the file aside at its save and says so.
        result.outcome = MeterOverrideResult::Outcome::kRefused;
        result.message =
            state.Path() + " is not the meter's settings file: the meter settings were not set";
        return result;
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
    if (found == StateFile::Found::kUnusable) {
        // Told by the storage kit's notice; nothing is ever saved over it.
        result.outcome = MeterOverrideResult::Outcome::kRunOnly;
        result.settings = std::move(out);
        return result;
    }
    const uint64 failed_before = count_failed_replacements();
    if (state.Save(out.data(), out.size()) != B_OK) {
        FileReplacementFailure failure;
        const bool counted = count_failed_replacements(&failure) != failed_before;
        const std::string reason = counted ? std::strerror(failure.error) : "not allowed";
        result.outcome = MeterOverrideResult::Outcome::kRunOnly;
        result.settings = std::move(out);
        result.message = (counted ? failure.path : state.Path()) + " cannot be written (" + reason +
                         "): the meter settings apply to this run only";
    }
    return result;
}
