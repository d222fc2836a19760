// The meter types: "Classic" (the level detector and needle ballistics of
// LevelDetector.h and Ballistics.h) and the standard instruments, each with
// its own detector, ballistics and scale (MeterScale.h, StandardMeter.h).
//
// The numbering is the one the settings file stores (prefs/SettingsCodec.h
// has the same codes); meter/ checks that the two agree.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

enum class MeterType : uint8_t {
    kClassic = 0,
    kVu = 1,         // IEC 60268-17 volume indicator
    kPpmDin = 2,     // IEC 60268-10 Type I, DIN 45406 scale
    kPpmNordic = 3,  // IEC 60268-10 Type I, Nordic N9 scale
    kPpmBbc = 4,     // IEC 60268-10 Type IIa, BBC scale
    kPpmEbu = 5,     // IEC 60268-10 Type IIb, EBU Tech 3205 scale
};
constexpr int METER_TYPE_COUNT = 6;

constexpr bool is_standard(MeterType type) {
    return type != MeterType::kClassic;
}
constexpr bool is_ppm(MeterType type) {
    return type != MeterType::kClassic && type != MeterType::kVu;
}

// The name on the command line ("classic", "vu", "ppm-din", "ppm-nordic",
// "ppm-bbc", "ppm-ebu") and the one people read ("Classic", "VU", "PPM DIN",
// "PPM Nordic", "PPM BBC", "PPM EBU").
const char* meter_type_option(MeterType type);
const char* meter_type_label(MeterType type);
std::optional<MeterType> meter_type_from_option(std::string_view option);
// A stored code (0 to 5) as a type; Classic for anything else.
MeterType meter_type_from_code(int code);

// The reference level: the dBFS of a steady sine that reads the type's
// alignment mark. EBU R68's -18 dBFS by default; -24 to -8 in 1 dB steps.
constexpr int REFERENCE_DEFAULT_DBFS = -18;
constexpr int REFERENCE_MIN_DBFS = -24;
constexpr int REFERENCE_MAX_DBFS = -8;
