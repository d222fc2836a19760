// The settings file "vis_VU Meter Preferences": one record, little-endian,
// written field by field after the magic byte 'C'. Plain code on a byte source
// and sink, so the format can be read and written without a plug-in.
//
//  offset       size  field
//  0            1     'C'
//  1            4x6   window_left, window_top, prefs_left, prefs_top,
//                     rise_rate, fall_rate (float)
//  25           4     redraw_interval (int32)
//  29           1x4   lock_rates, default_front, default_back,
//                     white_transparent (bool, any non-zero byte is true)
//  33           4     Lb, then Lb bytes: the background path (no zero byte)
//  37+Lb        4     Lf, then Lf bytes: the foreground path
//  41+Lb+Lf     4     damping (int32)
//  45+Lb+Lf     4     gain (float)
//  49+Lb+Lf     1x3   needle_red, needle_green, needle_blue
//
// An image that is not set is stored as length 1 and one zero byte. Bytes after
// the record (left by an earlier, longer one) are ignored by a reader of the
// record alone.
//
// The meter's own settings (its type, reference level and peak lamp) follow
// the record in an extension block of their own, so that every reader of the
// record alone, older ones included, keeps working:
//
//  offset  size  field
//  0       4     tag "VUmt"
//  4       2     version (uint16, 1)
//  6       2     length of the payload in bytes (uint16, 12 for version 1)
//  8       len   payload (version 1 below); a later version may only append
//  8+len   4     CRC-32 (IEEE 802.3, as zlib's crc32) of bytes 0 to 8+len-1
//
//  payload  size  field
//  0        1     meter_type (0 Classic, 1 VU, 2 PPM DIN, 3 PPM Nordic,
//                 4 PPM BBC, 5 PPM EBU)
//  1        1     reference_dbfs (int8, -24 to -8)
//  2        1     peak_lamp (0 as the meter type has it, 1 on, 2 off)
//  3        1     peak_sample (0 true peak, 1 sample peak)
//  4        4     peak_threshold (float, dBTP or dBFS, -20 to 0)
//  8        1     hold_until_clicked (bool)
//  9        1     0
//  10       2     hold_ms (uint16, 500 to 10000)
#pragma once

#include <sys/types.h>

#include <string>

#include "support/SupportDefs.h"

constexpr uint8 SETTINGS_MAGIC = 'C';

// The stored fields, in file order.
struct SettingsRecord {
    float window_left = 50.0f;
    float window_top = 50.0f;
    float prefs_left = 100.0f;
    float prefs_top = 100.0f;
    float rise_rate = 0.54f;
    float fall_rate = 0.54f;
    int32 redraw_interval = 3;
    bool lock_rates = true;
    bool default_front = true;
    bool default_back = true;
    bool white_transparent = true;
    std::string back_path;  // empty: no background file
    std::string front_path;
    int32 damping = 10;
    float gain = 1.0f;
    uint8 needle_red = 0;
    uint8 needle_green = 0;
    uint8 needle_blue = 0;
};

// Where the record is read from and written to: each call is one read or one
// write of the file, returning the byte count or a negative status.
class SettingsSource {
public:
    virtual ~SettingsSource() = default;
    virtual ssize_t Read(void* buffer, size_t size) = 0;
};

// A source over bytes in memory (a whole file read at once).
class SettingsBytesSource : public SettingsSource {
public:
    SettingsBytesSource(const void* bytes, size_t size)
        : fBytes(static_cast<const uint8*>(bytes)), fSize(size) {}
    ssize_t Read(void* buffer, size_t size) override;
    // How many bytes have been read.
    size_t Position() const { return fPosition; }

private:
    const uint8* fBytes;
    size_t fSize;
    size_t fPosition = 0;
};

class SettingsSink {
public:
    virtual ~SettingsSink() = default;
    virtual ssize_t Write(const void* buffer, size_t size) = 0;
};

enum class SettingsLoad {
    kEmpty,     // no byte could be read: nothing loaded
    kForeign,   // the first byte is not 'C': nothing loaded
    kPartial,   // the file ends inside the record: the fields before the cut loaded
    kComplete,  // every field loaded
};

// The ranges the preferences window produces; values read from a file are
// kept inside them.
struct SettingsLimits {
    static constexpr float kRateMin = 0.10f, kRateMax = 1.50f;
    static constexpr int32 kRedrawMin = 1, kRedrawMax = 5;
    static constexpr int32 kDampingMin = 1, kDampingMax = 25;
    static constexpr float kGainMin = 0.1f, kGainMax = 10.0f;
    // A stored path longer than this cannot name a file: it is taken as no
    // image.
    static constexpr uint32 kPathMax = 4096;
};

// Reads the record over `record` field by field, stopping at the first field
// that the source cannot deliver whole; the fields from there on keep the
// values `record` held. A path cut short counts as no image. Then every value
// is brought into its range (see ClampSettings): this is what the meter uses.
SettingsLoad ReadSettings(SettingsSource& source, SettingsRecord& record);

// The same reading without the ranges: the values as the file stores them
// (of a path too long to be one, its first kPathMax + 1 bytes).
SettingsLoad ReadStoredSettings(SettingsSource& source, SettingsRecord& record);

// Brings each value into the range the preferences window offers; a float
// that is not finite takes its default, and a path longer than kPathMax is
// none.
void ClampSettings(SettingsRecord& record);

// Writes the magic byte and every field, one write a field. Write results are
// not examined: a sink that can fail is written to in memory first (see
// EncodeSettings) and the bytes stored in one piece.
void WriteSettings(SettingsSink& sink, const SettingsRecord& record);

// The record's bytes, exactly as WriteSettings writes them.
std::string EncodeSettings(const SettingsRecord& record);

// The record's size in bytes: 52 + Lb + Lf, with an unset path counting 1.
size_t SettingsSize(const SettingsRecord& record);

// ---- The extension block -------------------------------------------------

// The meter types, as the block stores them.
enum : uint8 {
    METER_CLASSIC = 0,
    METER_VU = 1,
    METER_PPM_DIN = 2,
    METER_PPM_NORDIC = 3,
    METER_PPM_BBC = 4,
    METER_PPM_EBU = 5,
    METER_TYPE_CODES = 6,
};

// Whether the peak lamp is shown.
enum : uint8 {
    PEAK_LAMP_AUTO = 0,  // on for the standard types, off for Classic
    PEAK_LAMP_ON = 1,
    PEAK_LAMP_OFF = 2,
};

// The fields of the extension block, with their defaults.
struct MeterSettings {
    uint8 meter_type = METER_CLASSIC;
    int32 reference_dbfs = -18;  // EBU R68's alignment level
    uint8 peak_lamp = PEAK_LAMP_AUTO;
    bool peak_sample = false;  // the lamp watches the true peak
    float peak_threshold = -1.0f;
    bool hold_until_clicked = false;
    int32 hold_ms = 2000;

    bool operator==(const MeterSettings&) const = default;
};

struct MeterSettingsLimits {
    static constexpr int32 kReferenceMin = -24, kReferenceMax = -8;
    static constexpr float kThresholdMin = -20.0f, kThresholdMax = 0.0f;
    static constexpr int32 kHoldMin = 500, kHoldMax = 10000;
};

constexpr char METER_BLOCK_TAG[4] = {'V', 'U', 'm', 't'};
constexpr uint16 METER_BLOCK_VERSION = 1;
constexpr uint16 METER_BLOCK_PAYLOAD = 12;
constexpr size_t METER_BLOCK_SIZE = 8 + METER_BLOCK_PAYLOAD + 4;

// True when the lamp is shown for these settings.
bool PeakLampShown(const MeterSettings& settings);

enum class MeterSettingsLoad {
    kAbsent,   // nothing follows the record, or bytes that are not a block
    kLoaded,   // a whole block, every value in its range
    kDamaged,  // a block cut short, with a wrong check sum or version, or a
               // value out of range: the defaults (each value out of range
               // alone when the block is whole)
};

// Reads the block from a source that has just delivered a whole record:
// `settings` gets the block's values or, for kAbsent and kDamaged, the
// defaults (see MeterSettingsLoad).
MeterSettingsLoad ReadMeterSettings(SettingsSource& source, MeterSettings& settings);

// The block's bytes for `settings`, written after the record.
std::string EncodeMeterSettings(const MeterSettings& settings);

// What the bytes of a whole file are. The file-safety checks ask this before
// they replace a file: a file the meter wrote (any record, whole or cut
// short, with or without its block, the block whole or damaged) is one of
// ours; bytes after a whole record that do not start like a block, a record
// not laid out as the meter writes one (a switch other than 0 or 1, a path
// longer than any path or with a zero byte in it), or a first byte other
// than 'C' are not.
enum class SettingsFileShape {
    kEmpty,
    kForeign,                // the first byte is not 'C'
    kOtherRecord,            // 'C', but not laid out as the meter writes a record
    kCutRecord,              // a record that ends before its last field
    kRecord,                 // a whole record and nothing after it
    kRecordAndBlock,         // a whole record and a whole, valid block
    kRecordAndDamagedBlock,  // a whole record and a block cut short or damaged
    kRecordAndOtherBytes,    // a whole record and bytes that are no block
};
// `why`, when given, says what makes a file no settings file of the meter's
// ("4 bytes follow the record").
SettingsFileShape ClassifySettingsFile(const void* bytes, size_t size, std::string* why = nullptr);

// The most bytes a file of the meter's own holds: the record with two paths
// of kPathMax bytes, and the largest block a later version can write.
constexpr size_t kSettingsFileMax = 52 + 2 * size_t(SettingsLimits::kPathMax) + 8 + 0xFFFF + 4;

// Reads a whole settings file (at most kSettingsFileMax bytes of it: a longer
// one is not the meter's) and tells what it is. Only a file of the meter's
// own is read: the record over `record` as ReadSettings reads it, ranges and
// all, and after a whole record the block into `meter` (the defaults where
// there is none); `block` says how the block loaded.
SettingsFileShape ReadSettingsFile(SettingsSource& source, SettingsRecord& record,
                                   MeterSettings& meter, MeterSettingsLoad* block = nullptr);

// The shapes that are a settings file of the meter's, as above.
bool IsMeterSettingsFile(SettingsFileShape shape);
