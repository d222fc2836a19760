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
// the record (left by an earlier, longer one) are ignored.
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
