// Fuzzes the settings-file reader: any bytes must load without a crash, leave
// every value inside its range, and survive a write and a second read intact.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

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

void check(bool condition) {
    if (!condition) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemorySource source(data, size);
    SettingsRecord record;
    ReadSettings(source, record);
    using L = SettingsLimits;
    check(record.damping >= L::kDampingMin && record.damping <= L::kDampingMax);
    check(record.redraw_interval >= L::kRedrawMin && record.redraw_interval <= L::kRedrawMax);
    check(record.rise_rate >= L::kRateMin && record.rise_rate <= L::kRateMax);
    check(record.fall_rate >= L::kRateMin && record.fall_rate <= L::kRateMax);
    check(record.gain >= L::kGainMin && record.gain <= L::kGainMax);
    check(std::isfinite(record.window_left) && std::isfinite(record.window_top));
    check(record.back_path.size() <= L::kPathMax && record.front_path.size() <= L::kPathMax);

    MemorySink sink;
    WriteSettings(sink, record);
    check(sink.bytes.size() == SettingsSize(record));
    MemorySource again(sink.bytes.data(), sink.bytes.size());
    SettingsRecord second;
    check(ReadSettings(again, second) == SettingsLoad::kComplete);
    check(memcmp(&second.window_left, &record.window_left, 4 * 6) == 0);
    check(second.back_path == record.back_path && second.front_path == record.front_path);
    check(second.damping == record.damping && second.gain == record.gain);
    check(second.needle_red == record.needle_red && second.needle_blue == record.needle_blue);
    return 0;
}
