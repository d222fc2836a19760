// Colours, colour spaces and drawing modes.
#pragma once

#include "support/SupportDefs.h"

// A colour as the kits pass it around: bytes red, green, blue, alpha.
struct rgb_color {
    uint8 red;
    uint8 green;
    uint8 blue;
    uint8 alpha;

    constexpr bool operator==(const rgb_color& o) const {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    constexpr bool operator!=(const rgb_color& o) const { return !(*this == o); }
};

constexpr rgb_color make_color(uint8 r, uint8 g, uint8 b, uint8 a = 255) {
    return {r, g, b, a};
}

// A view colour that means "never erase before drawing"; drawn as a colour it
// is this magic value.
constexpr rgb_color B_TRANSPARENT_COLOR = {0x77, 0x74, 0x77, 0x00};
constexpr rgb_color B_TRANSPARENT_32_BIT = B_TRANSPARENT_COLOR;
// The 32-bit pixel value that B_OP_OVER leaves out when it draws a bitmap:
// bytes B, G, R, A in memory = 0x77, 0x74, 0x77, 0x00 read as a little-endian word.
constexpr uint32 B_TRANSPARENT_MAGIC_RGBA32 = 0x00777477;

enum color_space : uint32 {
    B_NO_COLOR_SPACE = 0x0000,
    B_GRAY8 = 0x0002,
    B_RGB24 = 0x0003,  // 3 bytes a pixel: B, G, R in memory
    B_CMAP8 = 0x0004,
    B_RGB32 = 0x0008,   // 4 bytes a pixel: B, G, R, A in memory (A unused)
    B_RGBA32 = 0x2008,  // 4 bytes a pixel: B, G, R, A in memory
};

enum drawing_mode : uint32 {
    B_OP_COPY = 0,
    B_OP_OVER = 1,
    B_OP_ERASE = 2,
    B_OP_INVERT = 3,
    B_OP_ADD = 4,
    B_OP_SUBTRACT = 5,
    B_OP_BLEND = 6,
    B_OP_MIN = 7,
    B_OP_MAX = 8,
    B_OP_SELECT = 9,
    B_OP_ALPHA = 10,
};

enum source_alpha : uint32 {
    B_PIXEL_ALPHA = 0,
    B_CONSTANT_ALPHA = 1,
};

enum alpha_function : uint32 {
    B_ALPHA_OVERLAY = 0,
    B_ALPHA_COMPOSITE = 1,
};
