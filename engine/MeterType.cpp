#include "engine/MeterType.h"

namespace {

struct Names {
    const char* option;
    const char* label;
};

constexpr Names kNames[METER_TYPE_COUNT] = {
    {"classic", "Classic"},       {"vu", "VU"},           {"ppm-din", "PPM DIN"},
    {"ppm-nordic", "PPM Nordic"}, {"ppm-bbc", "PPM BBC"}, {"ppm-ebu", "PPM EBU"},
};

}  // namespace

const char* meter_type_option(MeterType type) {
    return kNames[int(type)].option;
}

const char* meter_type_label(MeterType type) {
    return kNames[int(type)].label;
}

std::optional<MeterType> meter_type_from_option(std::string_view option) {
    for (int i = 0; i < METER_TYPE_COUNT; ++i) {
        if (option == kNames[i].option) {
            return MeterType(i);
        }
    }
    return std::nullopt;
}

MeterType meter_type_from_code(int code) {
    return code >= 0 && code < METER_TYPE_COUNT ? MeterType(code) : MeterType::kClassic;
}
