// Fuzzes the settings-file reader: any bytes must load without a crash, leave
// every value inside its range, and survive a write and a second read intact;
// what is written is always taken as the meter's own file.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemorySource source(data, size);
    SettingsRecord record;
    ReadSettings(source, record);
    using L = SettingsLimits;
    FUZZ_CHECK(record.damping >= L::kDampingMin && record.damping <= L::kDampingMax);
    FUZZ_CHECK(record.redraw_interval >= L::kRedrawMin && record.redraw_interval <= L::kRedrawMax);
    FUZZ_CHECK(record.rise_rate >= L::kRateMin && record.rise_rate <= L::kRateMax);
    FUZZ_CHECK(record.fall_rate >= L::kRateMin && record.fall_rate <= L::kRateMax);
    FUZZ_CHECK(record.gain >= L::kGainMin && record.gain <= L::kGainMax);
    FUZZ_CHECK(std::isfinite(record.window_left) && std::isfinite(record.window_top));
    FUZZ_CHECK(record.back_path.size() <= L::kPathMax && record.front_path.size() <= L::kPathMax);

    ClassifySettingsFile(data, size);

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
