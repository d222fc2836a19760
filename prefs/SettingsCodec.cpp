#include "prefs/SettingsCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The machine is little-endian, as the format is; the static_assert keeps a
// big-endian port from silently writing a foreign file.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the settings file is little-endian");

template <class T>
bool read_field(SettingsSource& source, T* value) {
    T buffer;
    if (source.Read(&buffer, sizeof buffer) != ssize_t(sizeof buffer)) {
        return false;
    }
    *value = buffer;
    return true;
}

bool read_bool(SettingsSource& source, bool* value) {
    uint8 byte;
    if (!read_field(source, &byte)) {
        return false;
    }
    *value = byte != 0;
    return true;
}

// Reads a length and that many bytes in bounded chunks, so a length that runs
// past the end of the file never makes a large allocation. Of a path longer
// than any path can be, only enough is kept to tell so (ClampSettings then
// drops it). Returns false when the file ends first; the path is then none.
bool read_path(SettingsSource& source, std::string* path) {
    uint32 length;
    if (!read_field(source, &length)) {
        return false;
    }
    std::string text;
    char chunk[4096];
    uint32 left = length;
    while (left > 0) {
        size_t want = std::min<size_t>(left, sizeof chunk);
        if (source.Read(chunk, want) != ssize_t(want)) {
            path->clear();
            return false;
        }
        text.append(chunk, std::min(want, SettingsLimits::kPathMax + 1 - text.size()));
        left -= uint32(want);
    }
    // The text ends at its first zero byte, as the stored C string did.
    text.resize(strnlen(text.c_str(), text.size()));
    *path = std::move(text);
    return true;
}

template <class T>
void write_field(SettingsSink& sink, T value) {
    sink.Write(&value, sizeof value);
}

void write_path(SettingsSink& sink, const std::string& path) {
    if (path.empty()) {
        write_field<uint32>(sink, 1);
        write_field<uint8>(sink, 0);
        return;
    }
    write_field<uint32>(sink, uint32(path.size()));
    sink.Write(path.data(), path.size());
}

float clamp_float(float value, float low, float high, float fallback) {
    if (!std::isfinite(value)) {
        return fallback;
    }
    return std::clamp(value, low, high);
}

}  // namespace

SettingsLoad ReadStoredSettings(SettingsSource& source, SettingsRecord& record) {
    uint8 magic;
    if (source.Read(&magic, 1) != 1) {
        return SettingsLoad::kEmpty;
    }
    if (magic != SETTINGS_MAGIC) {
        return SettingsLoad::kForeign;
    }
    SettingsRecord& r = record;
    bool whole = read_field(source, &r.window_left) && read_field(source, &r.window_top) &&
                 read_field(source, &r.prefs_left) && read_field(source, &r.prefs_top) &&
                 read_field(source, &r.rise_rate) && read_field(source, &r.fall_rate) &&
                 read_field(source, &r.redraw_interval) && read_bool(source, &r.lock_rates) &&
                 read_bool(source, &r.default_front) && read_bool(source, &r.default_back) &&
                 read_bool(source, &r.white_transparent) && read_path(source, &r.back_path) &&
                 read_path(source, &r.front_path) && read_field(source, &r.damping) &&
                 read_field(source, &r.gain) && read_field(source, &r.needle_red) &&
                 read_field(source, &r.needle_green) && read_field(source, &r.needle_blue);
    return whole ? SettingsLoad::kComplete : SettingsLoad::kPartial;
}

SettingsLoad ReadSettings(SettingsSource& source, SettingsRecord& record) {
    const SettingsLoad load = ReadStoredSettings(source, record);
    ClampSettings(record);
    return load;
}

void ClampSettings(SettingsRecord& r) {
    const SettingsRecord defaults;
    using L = SettingsLimits;
    auto finite_or = [](float value, float fallback) {
        return std::isfinite(value) ? value : fallback;
    };
    r.window_left = finite_or(r.window_left, defaults.window_left);
    r.window_top = finite_or(r.window_top, defaults.window_top);
    r.prefs_left = finite_or(r.prefs_left, defaults.prefs_left);
    r.prefs_top = finite_or(r.prefs_top, defaults.prefs_top);
    r.rise_rate = clamp_float(r.rise_rate, L::kRateMin, L::kRateMax, defaults.rise_rate);
    r.fall_rate = clamp_float(r.fall_rate, L::kRateMin, L::kRateMax, defaults.fall_rate);
    r.redraw_interval = std::clamp(r.redraw_interval, L::kRedrawMin, L::kRedrawMax);
    r.damping = std::clamp(r.damping, L::kDampingMin, L::kDampingMax);
    r.gain = clamp_float(r.gain, L::kGainMin, L::kGainMax, defaults.gain);
    for (std::string* path : {&r.back_path, &r.front_path}) {
        if (path->size() > L::kPathMax) {
            path->clear();
        }
    }
}

void WriteSettings(SettingsSink& sink, const SettingsRecord& r) {
    write_field<uint8>(sink, SETTINGS_MAGIC);
    write_field(sink, r.window_left);
    write_field(sink, r.window_top);
    write_field(sink, r.prefs_left);
    write_field(sink, r.prefs_top);
    write_field(sink, r.rise_rate);
    write_field(sink, r.fall_rate);
    write_field(sink, r.redraw_interval);
    write_field<uint8>(sink, r.lock_rates);
    write_field<uint8>(sink, r.default_front);
    write_field<uint8>(sink, r.default_back);
    write_field<uint8>(sink, r.white_transparent);
    write_path(sink, r.back_path);
    write_path(sink, r.front_path);
    write_field(sink, r.damping);
    write_field(sink, r.gain);
    write_field(sink, r.needle_red);
    write_field(sink, r.needle_green);
    write_field(sink, r.needle_blue);
}

std::string EncodeSettings(const SettingsRecord& record) {
    class StringSink : public SettingsSink {
    public:
        ssize_t Write(const void* buffer, size_t size) override {
            bytes.append(static_cast<const char*>(buffer), size);
            return ssize_t(size);
        }
        std::string bytes;
    } sink;
    WriteSettings(sink, record);
    return std::move(sink.bytes);
}

size_t SettingsSize(const SettingsRecord& r) {
    auto stored = [](const std::string& path) { return path.empty() ? size_t(1) : path.size(); };
    return 52 + stored(r.back_path) + stored(r.front_path);
}
