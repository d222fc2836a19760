// Fixed-size integer types, status codes and type codes used across the kits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/Errors.h"

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using status_t = int32;
using bigtime_t = int64;
using off_t_be = int64;
using type_code = uint32;

// Four characters as one big-endian 32-bit code: 'vupf' == four_cc("vupf").
constexpr uint32 four_cc(const char (&c)[5]) {
    return (uint32(uint8(c[0])) << 24) | (uint32(uint8(c[1])) << 16) | (uint32(uint8(c[2])) << 8) |
           uint32(uint8(c[3]));
}

enum : type_code {
    B_ANY_TYPE = four_cc("ANYT"),
    B_BOOL_TYPE = four_cc("BOOL"),
    B_INT16_TYPE = four_cc("SHRT"),
    B_INT32_TYPE = four_cc("LONG"),
    B_INT64_TYPE = four_cc("LLNG"),
    B_FLOAT_TYPE = four_cc("FLOT"),
    B_STRING_TYPE = four_cc("CSTR"),
    B_POINTER_TYPE = four_cc("PNTR"),
    B_REF_TYPE = four_cc("RREF"),
    B_POINT_TYPE = four_cc("BPNT"),
    B_RECT_TYPE = four_cc("RECT"),
    B_MESSAGE_TYPE = four_cc("MSGG"),
};
