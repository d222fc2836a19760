// The picture the end-to-end window draws, pixel by pixel, so that a test
// can compare a screenshot with what was drawn without any tolerance: red
// grows to the right, green downwards, blue in 10-pixel checks.
#pragma once

inline unsigned e2e_pattern(int x, int y, int seed) {
    unsigned r = unsigned(x * 255 / 299 + seed) & 0xff;
    unsigned g = unsigned(y * 255 / 99) & 0xff;
    unsigned b = ((x / 10 + y / 10 + seed) % 2) ? 0xe0 : 0x20;
    return r << 16 | g << 8 | b;
}
