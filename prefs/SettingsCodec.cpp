#include "prefs/SettingsCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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

// Walks the bytes of a record as the meter lays them out; each check passes
// when the file ends before the field it looks at, and otherwise says what
// is wrong.
class RecordWalk {
public:
    RecordWalk(const uint8* data, size_t size, std::string* why)
        : fData(data), fSize(size), fWhy(why) {}

    size_t At() const { return fAt; }
    void Skip(size_t bytes) { fAt += bytes; }

    bool Switch() {
        const bool fine = fAt >= fSize || fData[fAt] <= 1;
        if (!fine) {
            *fWhy = "a switch holds " + std::to_string(fData[fAt]) + ", not 0 or 1";
        }
        ++fAt;
        return fine;
    }

    bool Path() {
        if (fAt + 4 > fSize) {
            fAt = fSize;
            return true;
        }
        uint32 length;
        std::memcpy(&length, fData + fAt, 4);
        fAt += 4;
        if (length > SettingsLimits::kPathMax) {
            *fWhy = "a path of " + std::to_string(length) + " bytes, longer than any path";
            return false;
        }
        const size_t present = std::min<size_t>(length, fSize - std::min(fAt, fSize));
        const uint8* text = fData + fAt;
        fAt += length;
        if (length == 1 && present == 1 && text[0] == 0) {
            return true;  // no image
        }
        if (std::memchr(text, 0, present) != nullptr) {
            *fWhy = "a zero byte inside a path";
            return false;
        }
        return true;
    }

private:
    const uint8* fData;
    size_t fSize;
    std::string* fWhy;
    size_t fAt = 0;
};

// Whether the record's bytes, as far as the file goes, are laid out as the
// meter writes them; `why` says what is not.
bool laid_out_as_written(const uint8* bytes, size_t size, std::string* why) {
    RecordWalk walk(bytes, size, why);
    walk.Skip(1 + 6 * 4 + 4);  // the magic, six floats, redraw_interval
    return walk.Switch() && walk.Switch() && walk.Switch() && walk.Switch() && walk.Path() &&
           walk.Path();
}

class MemorySource : public SettingsSource {
public:
    MemorySource(const uint8* data, size_t size) : fData(data), fSize(size) {}
    ssize_t Read(void* buffer, size_t size) override {
        const size_t n = std::min(size, fSize - fAt);
        std::memcpy(buffer, fData + fAt, n);
        fAt += n;
        return ssize_t(n);
    }

private:
    const uint8* fData;
    size_t fSize;
    size_t fAt = 0;
};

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

// ---- The extension block ---------------------------------------------------

namespace {

// CRC-32 as zlib's crc32() computes it (reflected, polynomial 0xEDB88320).
// Written out here, bitwise, rather than taken from zlib: the codec is built
// alone into the settings fuzzer, and the block is 20 bytes.
uint32 crc32_of(const uint8* bytes, size_t size) {
    uint32 crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

template <class T>
T load_le(const uint8* at) {
    T value;
    memcpy(&value, at, sizeof value);
    return value;
}

// The values of a whole, checked payload; each value out of its range takes
// its default. False when one was out of range.
bool decode_payload(const uint8* payload, MeterSettings& settings) {
    using L = MeterSettingsLimits;
    const MeterSettings defaults;
    MeterSettings read;
    bool in_range = true;
    auto take = [&in_range](bool ok) {
        in_range = in_range && ok;
        return ok;
    };
    const uint8 type = payload[0];
    read.meter_type = take(type < METER_TYPE_CODES) ? type : defaults.meter_type;
    const int32 reference = int8(payload[1]);
    read.reference_dbfs = take(reference >= L::kReferenceMin && reference <= L::kReferenceMax)
                              ? reference
                              : defaults.reference_dbfs;
    const uint8 lamp = payload[2];
    read.peak_lamp = take(lamp <= PEAK_LAMP_OFF) ? lamp : defaults.peak_lamp;
    read.peak_sample = take(payload[3] <= 1) ? payload[3] == 1 : defaults.peak_sample;
    const float threshold = load_le<float>(payload + 4);
    read.peak_threshold = take(std::isfinite(threshold) && threshold >= L::kThresholdMin &&
                               threshold <= L::kThresholdMax)
                              ? threshold
                              : defaults.peak_threshold;
    read.hold_until_clicked = take(payload[8] <= 1) ? payload[8] == 1 : defaults.hold_until_clicked;
    const int32 hold = load_le<uint16>(payload + 10);
    read.hold_ms = take(hold >= L::kHoldMin && hold <= L::kHoldMax) ? hold : defaults.hold_ms;
    settings = read;
    return in_range;
}

// What the bytes after a whole record are, and the settings they give.
MeterSettingsLoad decode_block(const uint8* tail, size_t size, MeterSettings& settings) {
    settings = MeterSettings();
    if (size == 0) {
        return MeterSettingsLoad::kAbsent;
    }
    const size_t tag_bytes = std::min(size, sizeof METER_BLOCK_TAG);
    if (memcmp(tail, METER_BLOCK_TAG, tag_bytes) != 0) {
        return MeterSettingsLoad::kAbsent;  // not ours: ignored, as ever
    }
    if (size < 8) {
        return MeterSettingsLoad::kDamaged;
    }
    const uint16 version = load_le<uint16>(tail + 4);
    const size_t length = load_le<uint16>(tail + 6);
    if (version < 1 || length < METER_BLOCK_PAYLOAD || size < 8 + length + 4) {
        return MeterSettingsLoad::kDamaged;
    }
    if (crc32_of(tail, 8 + length) != load_le<uint32>(tail + 8 + length)) {
        return MeterSettingsLoad::kDamaged;
    }
    // A later version appends to the payload: its first fields are ours.
    return decode_payload(tail + 8, settings) ? MeterSettingsLoad::kLoaded
                                              : MeterSettingsLoad::kDamaged;
}

}  // namespace

ssize_t SettingsBytesSource::Read(void* buffer, size_t size) {
    const size_t n = std::min(size, fSize - fPosition);
    if (n > 0) {
        memcpy(buffer, fBytes + fPosition, n);
    }
    fPosition += n;
    return ssize_t(n);
}

bool PeakLampShown(const MeterSettings& settings) {
    switch (settings.peak_lamp) {
        case PEAK_LAMP_ON:
            return true;
        case PEAK_LAMP_OFF:
            return false;
        default:
            return settings.meter_type != METER_CLASSIC;
    }
}

MeterSettingsLoad ReadMeterSettings(SettingsSource& source, MeterSettings& settings) {
    // A block of a later version may be longer; what lies past the largest
    // payload a block can have is not read.
    uint8 tail[8 + 0xFFFF + 4];
    size_t size = 0;
    while (size < sizeof tail) {
        const ssize_t got = source.Read(tail + size, sizeof tail - size);
        if (got <= 0) {
            break;
        }
        size += size_t(got);
    }
    return decode_block(tail, size, settings);
}

std::string EncodeMeterSettings(const MeterSettings& s) {
    uint8 block[METER_BLOCK_SIZE] = {};
    memcpy(block, METER_BLOCK_TAG, 4);
    const uint16 version = METER_BLOCK_VERSION;
    const uint16 length = METER_BLOCK_PAYLOAD;
    memcpy(block + 4, &version, 2);
    memcpy(block + 6, &length, 2);
    uint8* payload = block + 8;
    payload[0] = s.meter_type;
    payload[1] = uint8(int8(s.reference_dbfs));
    payload[2] = s.peak_lamp;
    payload[3] = s.peak_sample ? 1 : 0;
    memcpy(payload + 4, &s.peak_threshold, 4);
    payload[8] = s.hold_until_clicked ? 1 : 0;
    const uint16 hold = uint16(s.hold_ms);
    memcpy(payload + 10, &hold, 2);
    const uint32 crc = crc32_of(block, 8 + METER_BLOCK_PAYLOAD);
    memcpy(block + 8 + METER_BLOCK_PAYLOAD, &crc, 4);
    return std::string(reinterpret_cast<const char*>(block), sizeof block);
}

SettingsFileShape ClassifySettingsFile(const void* bytes, size_t size, std::string* why) {
    std::string ignored;
    why = why ? why : &ignored;
    const auto* data = static_cast<const uint8*>(bytes);
    SettingsBytesSource source(data, size);
    SettingsRecord record;
    const SettingsLoad load = ReadStoredSettings(source, record);
    if (load == SettingsLoad::kEmpty) {
        return SettingsFileShape::kEmpty;
    }
    if (load == SettingsLoad::kForeign) {
        *why = "its first byte is not 'C'";
        return SettingsFileShape::kForeign;
    }
    if (!laid_out_as_written(data, size, why)) {
        return SettingsFileShape::kOtherRecord;
    }
    if (load == SettingsLoad::kPartial) {
        return SettingsFileShape::kCutRecord;
    }
    const size_t end = source.Position();
    if (end == size) {
        return SettingsFileShape::kRecord;
    }
    if (size > kSettingsFileMax) {
        *why = "it is larger than any settings file";
        return SettingsFileShape::kRecordAndOtherBytes;
    }
    MeterSettings settings;
    switch (decode_block(data + end, size - end, settings)) {
        case MeterSettingsLoad::kAbsent:
            *why = std::to_string(size - end) +
                   (size - end == 1 ? " byte follows" : " bytes follow") + " the record";
            return SettingsFileShape::kRecordAndOtherBytes;
        case MeterSettingsLoad::kLoaded:
            return SettingsFileShape::kRecordAndBlock;
        case MeterSettingsLoad::kDamaged:
            return SettingsFileShape::kRecordAndDamagedBlock;
    }
    return SettingsFileShape::kRecordAndOtherBytes;
}

SettingsFileShape ReadSettingsFile(SettingsSource& source, SettingsRecord& record,
                                   MeterSettings& meter, MeterSettingsLoad* block) {
    // One byte more than the largest file of the meter's own tells that a
    // file is larger.
    std::vector<uint8> bytes(kSettingsFileMax + 1);
    size_t size = 0;
    while (size < bytes.size()) {
        const ssize_t n = source.Read(bytes.data() + size, bytes.size() - size);
        if (n <= 0) {
            break;
        }
        size += size_t(n);
    }
    const SettingsFileShape shape = ClassifySettingsFile(bytes.data(), size);
    meter = MeterSettings();
    MeterSettingsLoad loaded = MeterSettingsLoad::kAbsent;
    if (IsMeterSettingsFile(shape)) {
        MemorySource memory(bytes.data(), size);
        if (ReadSettings(memory, record) == SettingsLoad::kComplete) {
            loaded = ReadMeterSettings(memory, meter);
        }
    }
    if (block) {
        *block = loaded;
    }
    return shape;
}

bool IsMeterSettingsFile(SettingsFileShape shape) {
    switch (shape) {
        case SettingsFileShape::kCutRecord:
        case SettingsFileShape::kRecord:
        case SettingsFileShape::kRecordAndBlock:
        case SettingsFileShape::kRecordAndDamagedBlock:
            return true;
        default:
            return false;
    }
}
