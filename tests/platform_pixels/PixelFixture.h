// A span with a guard border around it, for painter tests: the border lets a
// test see writes outside the span, the canary value writes outside the clip.
#pragma once

#include <algorithm>
#include <vector>

#include "interface/Painter.h"

class GuardedSpan {
public:
    static constexpr int32 kGuard = 4;
    static constexpr uint32 kCanary = 0xA5C3E1F0;

    GuardedSpan(int32 width, int32 height, uint32 fill = kCanary)
        : fWidth(width),
          fHeight(height),
          fPixels(size_t((width + 2 * kGuard) * (height + 2 * kGuard)), kCanary) {
        span.width = width;
        span.height = height;
        span.bytes_per_row = (width + 2 * kGuard) * 4;
        span.bits =
            reinterpret_cast<uint8*>(&fPixels[size_t(kGuard * (width + 2 * kGuard) + kGuard)]);
        for (int32 y = 0; y < height; y++) std::fill(span.Row(y), span.Row(y) + width, fill);
    }

    GuardedSpan(const GuardedSpan&) = delete;
    GuardedSpan& operator=(const GuardedSpan&) = delete;

    uint32 At(int32 x, int32 y) const { return span.Row(y)[x]; }
    void Set(int32 x, int32 y, uint32 v) { span.Row(y)[x] = v; }

    // True when every pixel outside the span still holds the canary.
    bool GuardIntact() const {
        int32 stride = fWidth + 2 * kGuard;
        for (int32 y = 0; y < fHeight + 2 * kGuard; y++)
            for (int32 x = 0; x < stride; x++) {
                bool inside =
                    x >= kGuard && x < kGuard + fWidth && y >= kGuard && y < kGuard + fHeight;
                if (!inside && fPixels[size_t(y * stride + x)] != kCanary)
                    return false;
            }
        return true;
    }

    PixelSpan span;

private:
    int32 fWidth, fHeight;
    std::vector<uint32> fPixels;
};

inline uint32 Pixel(uint8 r, uint8 g, uint8 b, uint8 a = 255) {
    return uint32(b) | uint32(g) << 8 | uint32(r) << 16 | uint32(a) << 24;
}
