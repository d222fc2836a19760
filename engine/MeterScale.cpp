#include "engine/MeterScale.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kSilence = -std::numeric_limits<float>::infinity();

// VU (IEC 60268-17): the figures and the percent scale of the instrument.
constexpr ScaleMark kVuMarks[] = {
    {-20, "-20"}, {-10, "-10"}, {-7, "-7"}, {-5, "-5"}, {-3, "-3"}, {-2, "-2"},
    {-1, "-1"},   {0, "0"},     {1, "+1"},  {2, "+2"},  {3, "+3"},
};
// 20 log10(P / 100) for P = 0, 20, 40, 60, 80, 100.
constexpr ScaleMark kVuPercent[] = {
    {kSilence, "0"},  {-13.9794f, "20"}, {-7.9588f, "40"},
    {-4.4370f, "60"}, {-1.9382f, "80"},  {0.0f, "100"},
};

// DIN 45406: -50 to +5 dB, expanded towards the top as the standard has it:
// linear in dB from -10 to +5 dB, and each 10 dB below -10 dB four fifths as
// long as the 10 dB above it (the arc's 90 % shared as 15 + 8 + 6.4 + 5.12 +
// 4.096 parts), from -50 dB at 5 % of the arc to +5 dB at 95 %.
constexpr ScaleMark kDinMarks[] = {
    {-50, "-50"}, {-40, "-40"}, {-30, "-30"},  {-20, "-20"}, {-15, nullptr},
    {-10, "-10"}, {-5, "-5"},   {-3, nullptr}, {0, "0"},     {5, "+5"},
};
constexpr ScalePoint kDinShape[] = {
    {-50, 0.05000f}, {-40, 0.14546f}, {-30, 0.26479f},
    {-20, 0.41395f}, {-10, 0.60040f}, {5, 0.95000f},
};

// Nordic N9: -36 to +9 dB, TEST at 0 dB, linear in dB as the instruments
// are, from 5 % of the arc to 95 %.
constexpr ScaleMark kNordicMarks[] = {
    {-36, "-36"}, {-30, "-30"}, {-24, "-24"}, {-18, "-18"}, {-12, "-12"},
    {-6, "-6"},   {0, "TEST"},  {6, "+6"},    {9, "+9"},
};
constexpr ScalePoint kNordicShape[] = {{-36, 0.05f}, {9, 0.95f}};

// BBC (IEC 60268-10 Type IIa): marks 1 to 7 evenly spaced, 4 dB apart from 2
// to 7, 6 dB from 1 to 2; readings are marks.
constexpr ScaleMark kBbcMarks[] = {
    {1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}, {5, "5"}, {6, "6"}, {7, "7"},
};
constexpr ScalePoint kBbcShape[] = {{0.5f, 0.0f}, {1, 0.07f}, {7, 0.93f}};

// EBU Tech 3205 (Type IIb): -12 to +12 dB in twelve even 2 dB steps, figures
// every 4 dB about TEST, and a mark at +9 dB.
constexpr ScaleMark kEbuMarks[] = {
    {-12, "-12"},  {-10, nullptr}, {-8, "-8"},    {-6, nullptr}, {-4, "-4"},
    {-2, nullptr}, {0, "TEST"},    {2, nullptr},  {4, "+4"},     {6, nullptr},
    {8, "+8"},     {9, nullptr},   {10, nullptr}, {12, "+12"},
};
constexpr ScalePoint kEbuShape[] = {{-13, 0.0f}, {-12, 0.05f}, {12, 0.95f}};

const MeterScale kScales[METER_TYPE_COUNT] = {
    {},
    {"VU", "VU", 0, 0, 3, kVuMarks, kVuPercent, {}},
    {"dB", "PPM DIN", -9, 0, 5, kDinMarks, {}, kDinShape},
    {"dB", "PPM NORDIC", 0, 6, 9, kNordicMarks, {}, kNordicShape},
    {"", "PPM BBC", 4, 6, 7, kBbcMarks, {}, kBbcShape},
    {"dB", "PPM EBU", 0, 9, 12, kEbuMarks, {}, kEbuShape},
};

// Linear between the shape's points, and on beyond its ends along the
// first and last stretch (then clamped by the caller).
float along(std::span<const ScalePoint> shape, float x, bool reading_to_position) {
    auto from = [&](const ScalePoint& p) { return reading_to_position ? p.reading : p.position; };
    auto to = [&](const ScalePoint& p) { return reading_to_position ? p.position : p.reading; };
    size_t i = 1;
    while (i + 1 < shape.size() && x > from(shape[i])) {
        ++i;
    }
    const ScalePoint& a = shape[i - 1];
    const ScalePoint& b = shape[i];
    return to(a) + (x - from(a)) * (to(b) - to(a)) / (from(b) - from(a));
}

}  // namespace

const MeterScale& meter_scale(MeterType type) {
    return kScales[int(type)];
}

float reading_of_level(MeterType type, float level) {
    switch (type) {
        case MeterType::kPpmDin:
            return level - 9.0f;
        case MeterType::kPpmBbc:
            return level >= -8.0f ? 4.0f + level / 4.0f : 2.0f + (level + 8.0f) / 6.0f;
        default:
            return level;
    }
}

float level_of_reading(MeterType type, float reading) {
    switch (type) {
        case MeterType::kPpmDin:
            return reading + 9.0f;
        case MeterType::kPpmBbc:
            return reading >= 2.0f ? (reading - 4.0f) * 4.0f : (reading - 2.0f) * 6.0f - 8.0f;
        default:
            return reading;
    }
}

float position_of_reading(MeterType type, float reading) {
    if (std::isnan(reading) || reading == kSilence) {
        return 0.0f;
    }
    float p;
    if (type == MeterType::kVu) {
        p = std::pow(10.0f, (reading - 3.0f) / 20.0f);
    } else {
        p = along(meter_scale(type).shape, reading, true);
    }
    return std::clamp(p, 0.0f, 1.0f);
}

float reading_of_position(MeterType type, float position) {
    position = std::clamp(position, 0.0f, 1.0f);
    if (type == MeterType::kVu) {
        return position > 0.0f ? 20.0f * std::log10(position) + 3.0f : kSilence;
    }
    return along(meter_scale(type).shape, position, false);
}

float reading_of_ratio(MeterType type, float ratio) {
    if (!(ratio > 0.0f)) {
        return reading_of_position(type, 0.0f);  // at rest
    }
    return reading_of_level(type, 20.0f * std::log10(ratio));
}

float position_of_ratio(MeterType type, float ratio) {
    if (!(ratio > 0.0f)) {
        return 0.0f;
    }
    return position_of_reading(type, reading_of_ratio(type, ratio));
}
