// The settings-file format as plain code: a record written and read back, cut
// short at every offset, and stored values outside the window's ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "prefs/SettingsCodec.h"

namespace {

class MemorySource : public SettingsSource {
public:
    explicit MemorySource(std::vector<uint8> bytes) : fBytes(std::move(bytes)) {}
    ssize_t Read(void* buffer, size_t size) override {
        size_t n = std::min(size, fBytes.size() - fPos);
        if (n > 0) {
            memcpy(buffer, fBytes.data() + fPos, n);
        }
        fPos += n;
        return ssize_t(n);
    }

private:
    std::vector<uint8> fBytes;
    size_t fPos = 0;
};

class MemorySink : public SettingsSink {
public:
    ssize_t Write(const void* buffer, size_t size) override {
        const uint8* p = static_cast<const uint8*>(buffer);
        bytes.insert(bytes.end(), p, p + size);
        ++writes;
        return ssize_t(size);
    }
    std::vector<uint8> bytes;
    int writes = 0;
};

SettingsRecord sample_record() {
    SettingsRecord r;
    r.window_left = 123.5f;
    r.window_top = -7.25f;
    r.prefs_left = 300.0f;
    r.prefs_top = 240.0f;
    r.rise_rate = 0.29f;
    r.fall_rate = 1.1f;
    r.redraw_interval = 5;
    r.lock_rates = false;
    r.default_front = false;
    r.default_back = false;  // every field differs from its default
    r.white_transparent = false;
    r.back_path = "/tmp/back.png";
    r.front_path = "/tmp/front image.png";
    r.damping = 17;
    r.gain = 2.5f;
    r.needle_red = 200;
    r.needle_green = 12;
    r.needle_blue = 255;
    return r;
}

std::vector<uint8> encode(const SettingsRecord& r) {
    MemorySink sink;
    WriteSettings(sink, r);
    return sink.bytes;
}

bool same_bits(float a, float b) {
    return memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

TEST(SettingsCodec, WritesOneFieldAWriteInTheFileLayout) {
    SettingsRecord defaults;
    MemorySink sink;
    WriteSettings(sink, defaults);
    ASSERT_EQ(sink.bytes.size(), 54u) << "both images unset: 52 bytes plus two 1-byte paths";
    EXPECT_EQ(sink.bytes.size(), SettingsSize(defaults));
    EXPECT_EQ(sink.bytes[0], 'C');
    float left;
    memcpy(&left, &sink.bytes[1], 4);
    EXPECT_EQ(left, 50.0f);
    int32 redraw;
    memcpy(&redraw, &sink.bytes[25], 4);
    EXPECT_EQ(redraw, 3);
    uint32 backLength;
    memcpy(&backLength, &sink.bytes[33], 4);
    EXPECT_EQ(backLength, 1u);
    EXPECT_EQ(sink.bytes[37], 0);
    // magic, 6 floats, int, 4 bools, 2 x (length + bytes), int, float, 3 bytes
    EXPECT_EQ(sink.writes, 1 + 6 + 1 + 4 + 4 + 1 + 1 + 3);
}

TEST(SettingsCodec, ReadsBackEveryFieldBitForBit) {
    SettingsRecord written = sample_record();
    MemorySource source(encode(written));
    SettingsRecord read;
    ASSERT_EQ(ReadSettings(source, read), SettingsLoad::kComplete);
    EXPECT_TRUE(same_bits(read.window_left, written.window_left));
    EXPECT_TRUE(same_bits(read.window_top, written.window_top));
    EXPECT_TRUE(same_bits(read.prefs_left, written.prefs_left));
    EXPECT_TRUE(same_bits(read.prefs_top, written.prefs_top));
    EXPECT_TRUE(same_bits(read.rise_rate, written.rise_rate));
    EXPECT_TRUE(same_bits(read.fall_rate, written.fall_rate));
    EXPECT_EQ(read.redraw_interval, written.redraw_interval);
    EXPECT_EQ(read.lock_rates, written.lock_rates);
    EXPECT_EQ(read.default_front, written.default_front);
    EXPECT_EQ(read.default_back, written.default_back);
    EXPECT_EQ(read.white_transparent, written.white_transparent);
    EXPECT_EQ(read.back_path, written.back_path);
    EXPECT_EQ(read.front_path, written.front_path);
    EXPECT_EQ(read.damping, written.damping);
    EXPECT_TRUE(same_bits(read.gain, written.gain));
    EXPECT_EQ(read.needle_red, written.needle_red);
    EXPECT_EQ(read.needle_green, written.needle_green);
    EXPECT_EQ(read.needle_blue, written.needle_blue);
}

TEST(SettingsCodec, EmptyAndForeignFilesLoadNothing) {
    MemorySource empty({});
    SettingsRecord a;
    EXPECT_EQ(ReadSettings(empty, a), SettingsLoad::kEmpty);
    std::vector<uint8> foreign = encode(sample_record());
    foreign[0] = 'D';
    MemorySource source(foreign);
    SettingsRecord b;
    EXPECT_EQ(ReadSettings(source, b), SettingsLoad::kForeign);
    EXPECT_EQ(b.damping, 10);
    EXPECT_EQ(b.back_path, "");
}

// Cut the record after every byte: each field that lies wholly before the cut
// is loaded, everything from the first incomplete field on keeps its default,
// and a path cut short is no path.
TEST(SettingsCodec, RecordCutAtEveryOffsetLoadsWhatLiesBeforeTheCut) {
    const SettingsRecord full = sample_record();
    const std::vector<uint8> bytes = encode(full);
    const size_t lb = full.back_path.size(), lf = full.front_path.size();
    struct Field {
        size_t end;
        bool (*loaded)(const SettingsRecord&, const SettingsRecord&);
    };
    const std::vector<Field> fields = {
        {5, [](auto& r, auto& f) { return same_bits(r.window_left, f.window_left); }},
        {9, [](auto& r, auto& f) { return same_bits(r.window_top, f.window_top); }},
        {13, [](auto& r, auto& f) { return same_bits(r.prefs_left, f.prefs_left); }},
        {17, [](auto& r, auto& f) { return same_bits(r.prefs_top, f.prefs_top); }},
        {21, [](auto& r, auto& f) { return same_bits(r.rise_rate, f.rise_rate); }},
        {25, [](auto& r, auto& f) { return same_bits(r.fall_rate, f.fall_rate); }},
        {29, [](auto& r, auto& f) { return r.redraw_interval == f.redraw_interval; }},
        {30, [](auto& r, auto& f) { return r.lock_rates == f.lock_rates; }},
        {31, [](auto& r, auto& f) { return r.default_front == f.default_front; }},
        {32, [](auto& r, auto& f) { return r.default_back == f.default_back; }},
        {33, [](auto& r, auto& f) { return r.white_transparent == f.white_transparent; }},
        {37 + lb, [](auto& r, auto& f) { return r.back_path == f.back_path; }},
        {41 + lb + lf, [](auto& r, auto& f) { return r.front_path == f.front_path; }},
        {45 + lb + lf, [](auto& r, auto& f) { return r.damping == f.damping; }},
        {49 + lb + lf, [](auto& r, auto& f) { return same_bits(r.gain, f.gain); }},
        {50 + lb + lf, [](auto& r, auto& f) { return r.needle_red == f.needle_red; }},
        {51 + lb + lf, [](auto& r, auto& f) { return r.needle_green == f.needle_green; }},
        {52 + lb + lf, [](auto& r, auto& f) { return r.needle_blue == f.needle_blue; }},
    };
    ASSERT_EQ(fields.back().end, bytes.size());
    const SettingsRecord defaults;
    for (size_t cut = 1; cut <= bytes.size(); ++cut) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        MemorySource source(std::vector<uint8>(bytes.begin(), bytes.begin() + long(cut)));
        SettingsRecord read;
        SettingsLoad load = ReadSettings(source, read);
        EXPECT_EQ(load, cut == bytes.size() ? SettingsLoad::kComplete : SettingsLoad::kPartial);
        for (size_t i = 0; i < fields.size(); ++i) {
            bool whole = fields[i].end <= cut;
            EXPECT_EQ(fields[i].loaded(read, full), whole) << "field " << i;
            if (!whole) {
                EXPECT_TRUE(fields[i].loaded(read, defaults))
                    << "field " << i << " kept its default";
            }
        }
    }
}

TEST(SettingsCodec, PathLengthPastTheEndOfTheFileIsNoPathAndNoHugeAllocation) {
    std::vector<uint8> bytes = encode(SettingsRecord());
    const uint32 huge = 0xFFFFFFFFu;
    memcpy(&bytes[33], &huge, 4);
    MemorySource source(bytes);
    SettingsRecord read;
    EXPECT_EQ(ReadSettings(source, read), SettingsLoad::kPartial);
    EXPECT_EQ(read.back_path, "");
    EXPECT_EQ(read.damping, 10);
}

TEST(SettingsCodec, ValuesOutsideTheWindowsRangesAreClamped) {
    struct Case {
        const char* what;
        void (*set)(SettingsRecord&);
        bool (*check)(const SettingsRecord&);
    };
    const Case cases[] = {
        {"damping 0", [](auto& r) { r.damping = 0; }, [](auto& r) { return r.damping == 1; }},
        {"damping 1000", [](auto& r) { r.damping = 1000; },
         [](auto& r) { return r.damping == 25; }},
        {"damping negative", [](auto& r) { r.damping = -5; },
         [](auto& r) { return r.damping == 1; }},
        {"redraw 0", [](auto& r) { r.redraw_interval = 0; },
         [](auto& r) { return r.redraw_interval == 1; }},
        {"redraw 9", [](auto& r) { r.redraw_interval = 9; },
         [](auto& r) { return r.redraw_interval == 5; }},
        {"rise 3", [](auto& r) { r.rise_rate = 3; }, [](auto& r) { return r.rise_rate == 1.5f; }},
        {"fall 0", [](auto& r) { r.fall_rate = 0; }, [](auto& r) { return r.fall_rate == 0.1f; }},
        {"gain 100", [](auto& r) { r.gain = 100; }, [](auto& r) { return r.gain == 10.0f; }},
        {"gain NaN", [](auto& r) { r.gain = std::numeric_limits<float>::quiet_NaN(); },
         [](auto& r) { return r.gain == 1.0f; }},
        {"rise inf", [](auto& r) { r.rise_rate = std::numeric_limits<float>::infinity(); },
         [](auto& r) { return r.rise_rate == 0.54f; }},
        {"left NaN", [](auto& r) { r.window_left = std::numeric_limits<float>::quiet_NaN(); },
         [](auto& r) { return r.window_left == 50.0f; }},
    };
    for (const Case& c : cases) {
        SettingsRecord written;
        c.set(written);
        MemorySource source(encode(written));
        SettingsRecord read;
        ReadSettings(source, read);
        EXPECT_TRUE(c.check(read)) << c.what;
    }
}

TEST(SettingsCodec, ARecordNotLaidOutAsTheMeterWritesOneIsNotTheMetersAndSaysWhy) {
    const std::string record = EncodeSettings(sample_record());
    auto with = [&](size_t at, char byte) {
        std::string changed = record;
        changed[at] = byte;
        return changed;
    };
    std::string long_path = record;
    const uint32 too_long = SettingsLimits::kPathMax + 1;
    std::memcpy(&long_path[33], &too_long, 4);
    struct Case {
        std::string bytes;
        const char* why;
    };
    const Case cases[] = {
        {with(0, 'D'), "its first byte is not 'C'"},
        {"Colours = dark\nfont = mono\nsize = 12\n", "a switch holds 122, not 0 or 1"},
        {with(30, 2), "a switch holds 2, not 0 or 1"},
        {long_path, "a path of 4097 bytes, longer than any path"},
        {with(37 + 3, 0), "a zero byte inside a path"},
        {record + "tail", "4 bytes follow the record"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(
            IsMeterSettingsFile(ClassifySettingsFile(c.bytes.data(), c.bytes.size(), &why)))
            << c.why;
        EXPECT_EQ(why, c.why);
    }
    for (size_t cut = 1; cut < record.size(); ++cut) {
        EXPECT_EQ(ClassifySettingsFile(record.data(), cut), SettingsFileShape::kCutRecord)
            << "cut at " << cut;
    }
}

TEST(SettingsCodec, AFileNotTheMetersIsNotReadOverTheRecord) {
    const std::string record = EncodeSettings(sample_record());
    const std::string tailed = record + "tail";
    MemorySource source(std::vector<uint8>(tailed.begin(), tailed.end()));
    SettingsRecord read;
    MeterSettings meter;
    EXPECT_EQ(ReadSettingsFile(source, read, meter), SettingsFileShape::kRecordAndOtherBytes);
    EXPECT_EQ(read.damping, SettingsRecord().damping) << "the defaults stand";

    MemorySource own(std::vector<uint8>(record.begin(), record.end()));
    EXPECT_EQ(ReadSettingsFile(own, read, meter), SettingsFileShape::kRecord);
    EXPECT_EQ(read.damping, 17);
}
