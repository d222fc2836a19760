// Fuzzes the settings-file reader: any bytes must load without a crash, leave
// every value inside its range, and survive a write and a second read intact;
// what is written is always taken as the meter's own file. After a whole
// record, the extension block's reader: its settings in their ranges (the
// defaults where no block is), the file's shape telling what the reader
// found, the whole-file reader agreeing with both, and the settings written
// back as a block read again as they were.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "prefs/SettingsCodec.h"

namespace {

class MemorySource : public SettingsSource {
public:
    MemorySource(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
    ssize_t Read(void* buffer, size_t size) override {
        size_t n = size < fSize - fPos ? size : fSize - fPos;
        if (n > 0) {
            memcpy(buffer, fData + fPos, n);
        }
        fPos += n;
        return ssize_t(n);
    }

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fPos = 0;
};

class MemorySink : public SettingsSink {
public:
    ssize_t Write(const void* buffer, size_t size) override {
        const uint8_t* p = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + size);
        return ssize_t(size);
    }
    std::vector<uint8_t> bytes;
};

void check_in_range(const MeterSettings& m) {
    using M = MeterSettingsLimits;
    FUZZ_CHECK(m.meter_type < METER_TYPE_CODES);
    FUZZ_CHECK(m.reference_dbfs >= M::kReferenceMin && m.reference_dbfs <= M::kReferenceMax);
    FUZZ_CHECK(m.peak_lamp <= PEAK_LAMP_OFF);
    FUZZ_CHECK(m.peak_threshold >= M::kThresholdMin && m.peak_threshold <= M::kThresholdMax);
    FUZZ_CHECK(m.hold_ms >= M::kHoldMin && m.hold_ms <= M::kHoldMax);
}

// What follows a whole record: the block's reader against the file's shape
// and the whole-file reader, and its settings written back and read again.
void check_block(const uint8_t* data, size_t size, MemorySource& after_record,
                 const SettingsRecord& record) {
    MeterSettings meter;
    const MeterSettingsLoad load = ReadMeterSettings(after_record, meter);
    check_in_range(meter);
    if (load == MeterSettingsLoad::kAbsent) {
        FUZZ_CHECK(meter == MeterSettings());
    }
    std::string why;
    const SettingsFileShape shape = ClassifySettingsFile(data, size, &why);
    switch (shape) {
        case SettingsFileShape::kRecord:
            FUZZ_CHECK(load == MeterSettingsLoad::kAbsent && why.empty());
            break;
        case SettingsFileShape::kRecordAndBlock:
            FUZZ_CHECK(load == MeterSettingsLoad::kLoaded);
            break;
        case SettingsFileShape::kRecordAndDamagedBlock:
            FUZZ_CHECK(load == MeterSettingsLoad::kDamaged);
            break;
        case SettingsFileShape::kRecordAndOtherBytes:
            FUZZ_CHECK(load == MeterSettingsLoad::kAbsent || size > kSettingsFileMax);
            FUZZ_CHECK(!why.empty());
            break;
        default:
            FUZZ_CHECK(shape == SettingsFileShape::kOtherRecord && !why.empty());
    }
    MemorySource whole(data, size);
    SettingsRecord file_record;
    MeterSettings file_meter;
    MeterSettingsLoad file_load;
    FUZZ_CHECK(ReadSettingsFile(whole, file_record, file_meter, &file_load) == shape);
    if (IsMeterSettingsFile(shape)) {
        FUZZ_CHECK(file_load == load && file_meter == meter);
    }

    // The settings as the meter stores them: the record, then the block.
    const std::string bytes = EncodeSettings(record) + EncodeMeterSettings(meter);
    FUZZ_CHECK(ClassifySettingsFile(bytes.data(), bytes.size()) ==
               SettingsFileShape::kRecordAndBlock);
    MemorySource again(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    SettingsRecord second;
    FUZZ_CHECK(ReadSettings(again, second) == SettingsLoad::kComplete);
    MeterSettings second_meter;
    FUZZ_CHECK(ReadMeterSettings(again, second_meter) == MeterSettingsLoad::kLoaded);
    FUZZ_CHECK(second_meter == meter);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemorySource source(data, size);
    SettingsRecord record;
    const SettingsLoad load = ReadSettings(source, record);
    using L = SettingsLimits;
    FUZZ_CHECK(record.damping >= L::kDampingMin && record.damping <= L::kDampingMax);
    FUZZ_CHECK(record.redraw_interval >= L::kRedrawMin && record.redraw_interval <= L::kRedrawMax);
    FUZZ_CHECK(record.rise_rate >= L::kRateMin && record.rise_rate <= L::kRateMax);
    FUZZ_CHECK(record.fall_rate >= L::kRateMin && record.fall_rate <= L::kRateMax);
    FUZZ_CHECK(record.gain >= L::kGainMin && record.gain <= L::kGainMax);
    FUZZ_CHECK(std::isfinite(record.window_left) && std::isfinite(record.window_top));
    FUZZ_CHECK(record.back_path.size() <= L::kPathMax && record.front_path.size() <= L::kPathMax);
    if (load == SettingsLoad::kComplete) {
        check_block(data, size, source, record);
    } else {
        ClassifySettingsFile(data, size);
    }

    MemorySink sink;
    WriteSettings(sink, record);
    FUZZ_CHECK(sink.bytes.size() == SettingsSize(record));
    // What the meter writes it always takes as its own.
    FUZZ_CHECK(ClassifySettingsFile(sink.bytes.data(), sink.bytes.size()) ==
               SettingsFileShape::kRecord);
    MemorySource again(sink.bytes.data(), sink.bytes.size());
    SettingsRecord second;
    FUZZ_CHECK(ReadSettings(again, second) == SettingsLoad::kComplete);
    FUZZ_CHECK(memcmp(&second.window_left, &record.window_left, 4 * 6) == 0);
    FUZZ_CHECK(second.back_path == record.back_path && second.front_path == record.front_path);
    FUZZ_CHECK(second.damping == record.damping && second.gain == record.gain);
    FUZZ_CHECK(second.needle_red == record.needle_red && second.needle_blue == record.needle_blue);
    return 0;
}
