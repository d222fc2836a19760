// The meter settings' extension block after the record: written and read
// back, the record's bytes left as they are, every kind of damage giving the
// defaults, and the shapes a whole file can have.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "prefs/SettingsCodec.h"

namespace {

class StringSource : public SettingsSource {
public:
    explicit StringSource(std::string bytes) : fBytes(std::move(bytes)) {}
    ssize_t Read(void* buffer, size_t size) override {
        const size_t n = std::min(size, fBytes.size() - fPos);
        memcpy(buffer, fBytes.data() + fPos, n);
        fPos += n;
        return ssize_t(n);
    }

private:
    std::string fBytes;
    size_t fPos = 0;
};

MeterSettings sample_settings() {
    MeterSettings m;
    m.meter_type = METER_PPM_BBC;
    m.reference_dbfs = -20;
    m.peak_lamp = PEAK_LAMP_OFF;
    m.peak_sample = true;
    m.peak_threshold = -3.5f;
    m.hold_until_clicked = true;
    m.hold_ms = 4500;
    return m;
}

SettingsRecord sample_record() {
    SettingsRecord r;
    r.back_path = "/tmp/dial.png";
    r.damping = 7;
    return r;
}

// Reads a file's bytes as the preferences record does: the record, then the
// block after it.
MeterSettingsLoad read_file(const std::string& bytes, MeterSettings* meter,
                            SettingsRecord* record = nullptr) {
    StringSource source(bytes);
    SettingsRecord read;
    EXPECT_EQ(ReadSettings(source, read), SettingsLoad::kComplete);
    if (record) {
        *record = read;
    }
    return ReadMeterSettings(source, *meter);
}

std::string with_crc(std::string block) {
    // Puts the right check sum back after changing the payload, computed
    // the way zlib's crc32 does (checked below against its known value).
    uint32 crc = 0xFFFFFFFFu;
    for (size_t i = 0; i + 4 < block.size(); ++i) {
        crc ^= uint8(block[i]);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    crc = ~crc;
    memcpy(&block[block.size() - 4], &crc, 4);
    return block;
}

}  // namespace

TEST(MeterBlock, ReadsBackEveryFieldAndLeavesTheRecordsBytesAsTheyAre) {
    const std::string record = EncodeSettings(sample_record());
    const std::string block = EncodeMeterSettings(sample_settings());
    ASSERT_EQ(block.size(), METER_BLOCK_SIZE);
    EXPECT_EQ(block.substr(0, 4), "VUmt");
    const std::string file = record + block;
    EXPECT_EQ(file.substr(0, record.size()), record);

    MeterSettings read;
    SettingsRecord read_record;
    EXPECT_EQ(read_file(file, &read, &read_record), MeterSettingsLoad::kLoaded);
    EXPECT_EQ(read, sample_settings());
    EXPECT_EQ(read_record.back_path, "/tmp/dial.png");
    EXPECT_EQ(read_record.damping, 7);
    EXPECT_EQ(ClassifySettingsFile(file.data(), file.size()), SettingsFileShape::kRecordAndBlock);
}

TEST(MeterBlock, TheBlocksCheckSumIsZlibsCrc32) {
    // zlib's crc32 of "123456789" is 0xCBF43926; with_crc computes it the
    // same way, and the block's own trailer must agree with it.
    const std::string block = EncodeMeterSettings(sample_settings());
    EXPECT_EQ(with_crc(block), block);
    std::string check = "123456789    ";
    check = with_crc(check);
    uint32 crc;
    memcpy(&crc, &check[9], 4);
    EXPECT_EQ(crc, 0xCBF43926u);
}

TEST(MeterBlock, NothingAfterTheRecordOrBytesThatAreNoBlockGiveTheDefaultsQuietly) {
    const std::string record = EncodeSettings(sample_record());
    for (const std::string& tail : {std::string(), std::string("left over from before")}) {
        MeterSettings read = sample_settings();
        EXPECT_EQ(read_file(record + tail, &read), MeterSettingsLoad::kAbsent);
        EXPECT_EQ(read, MeterSettings());
    }
}

// Every way the block can be damaged gives the defaults (all of them, or
// the value out of range alone) and says so.
TEST(MeterBlock, ADamagedBlockGivesTheDefaultsAndSaysSo) {
    const std::string record = EncodeSettings(sample_record());
    const std::string good = EncodeMeterSettings(sample_settings());
    struct Case {
        const char* what;
        std::string block;
        bool whole_defaults;  // else only the damaged value is its default
    };
    std::vector<Case> cases;
    for (size_t cut = 1; cut < good.size(); ++cut) {
        cases.push_back({"cut short", good.substr(0, cut), true});
    }
    std::string flipped = good;
    flipped[9] ^= 0x40;
    cases.push_back({"a payload bit flipped", flipped, true});
    std::string version = good;
    version[4] = 0;
    cases.push_back({"version 0", with_crc(version), true});
    std::string length = good;
    length[6] = 3;
    cases.push_back({"payload shorter than version 1's", with_crc(length), true});
    std::string type = good;
    type[8] = 9;
    cases.push_back({"an unknown meter type", with_crc(type), false});
    std::string reference = good;
    reference[9] = char(-40);
    cases.push_back({"a reference below -24 dBFS", with_crc(reference), false});
    std::string threshold = good;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    memcpy(&threshold[12], &nan, 4);
    cases.push_back({"a threshold that is not a number", with_crc(threshold), false});

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.block.size()) + " bytes");
        MeterSettings read;
        SettingsRecord read_record;
        EXPECT_EQ(read_file(record + c.block, &read, &read_record), MeterSettingsLoad::kDamaged);
        EXPECT_EQ(read_record.damping, 7) << "nothing of the record is lost";
        if (c.whole_defaults) {
            EXPECT_EQ(read, MeterSettings());
        } else {
            EXPECT_NE(read, MeterSettings());
            EXPECT_NE(read, sample_settings());
        }
        const std::string file = record + c.block;
        EXPECT_EQ(ClassifySettingsFile(file.data(), file.size()),
                  SettingsFileShape::kRecordAndDamagedBlock);
    }
}

TEST(MeterBlock, ALaterVersionsLongerBlockLoadsTheFieldsThisOneKnows) {
    std::string block = EncodeMeterSettings(sample_settings());
    block.resize(block.size() - 4);           // drop the check sum
    block += std::string("\x7\x7\x7\x7", 4);  // four more payload bytes
    block[4] = 2;                             // version 2
    block[6] = char(METER_BLOCK_PAYLOAD + 4);
    block = with_crc(block + "    ");
    MeterSettings read;
    EXPECT_EQ(read_file(EncodeSettings(sample_record()) + block, &read),
              MeterSettingsLoad::kLoaded);
    EXPECT_EQ(read, sample_settings());
}

TEST(MeterBlock, AWholeFileIsOursWhenItIsARecordWithOrWithoutItsBlock) {
    const std::string record = EncodeSettings(sample_record());
    const std::string block = EncodeMeterSettings(sample_settings());
    struct Case {
        std::string bytes;
        SettingsFileShape shape;
        bool ours;
    };
    const Case cases[] = {
        {"", SettingsFileShape::kEmpty, false},
        {"GIF89a", SettingsFileShape::kForeign, false},
        {record.substr(0, 40), SettingsFileShape::kCutRecord, true},
        {record, SettingsFileShape::kRecord, true},
        {record + block, SettingsFileShape::kRecordAndBlock, true},
        {record + block.substr(0, 2), SettingsFileShape::kRecordAndDamagedBlock, true},
        {record + "VUmtXXXXXXXXXXXXXXXXXXXXXXXX", SettingsFileShape::kRecordAndDamagedBlock, true},
        {record + "trailing", SettingsFileShape::kRecordAndOtherBytes, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes.size()) + " bytes");
        const SettingsFileShape shape = ClassifySettingsFile(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(shape, c.shape);
        EXPECT_EQ(IsMeterSettingsFile(shape), c.ours);
    }
}

TEST(MeterBlock, ThePeakLampFollowsTheMeterTypeUntilItIsSwitched) {
    MeterSettings m;
    EXPECT_FALSE(PeakLampShown(m)) << "off for Classic";
    m.meter_type = METER_VU;
    EXPECT_TRUE(PeakLampShown(m)) << "on for the standard types";
    m.peak_lamp = PEAK_LAMP_OFF;
    EXPECT_FALSE(PeakLampShown(m));
    m.meter_type = METER_CLASSIC;
    m.peak_lamp = PEAK_LAMP_ON;
    EXPECT_TRUE(PeakLampShown(m));
}
