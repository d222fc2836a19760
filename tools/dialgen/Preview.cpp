#include "tools/dialgen/Preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "tools/dialgen/RgbPng.h"

namespace dialgen {

using namespace dial_art;

namespace {

// A black two-pixel needle from the pivot to 80 pixels out, its coverage from the
// distance of each sample to the segment.
void DrawNeedle(RgbImage& frame, double pivot_x, double position) {
    const double angle = (135.0 - 90.0 * position) * std::numbers::pi / 180.0;
    const double tx = pivot_x + 80 * std::cos(angle), ty = kPivotY - 80 * std::sin(angle);
    const double vx = tx - pivot_x, vy = ty - kPivotY, len2 = vx * vx + vy * vy;
    auto needle = [&](double sx, double sy) {
        const double t = std::clamp(((sx - pivot_x) * vx + (sy - kPivotY) * vy) / len2, 0.0, 1.0);
        const double d = std::hypot(sx - (pivot_x + t * vx), sy - (kPivotY + t * vy));
        return d <= 1.0 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
    };
    for (int y = static_cast<int>(std::min(ty, kPivotY)) - 2; y <= 99; ++y) {
        for (int x = static_cast<int>(std::min(tx, pivot_x)) - 2;
             x <= static_cast<int>(std::max(tx, pivot_x)) + 2; ++x) {
            const Rgb cover =
                Supersample(x, y, Sampling(1), needle);  // white where the needle misses
            uint8_t* p = frame.at(x, y);
            frame.set(x, y, {p[0] * cover.r / 255, p[1] * cover.g / 255, p[2] * cover.b / 255});
        }
    }
}

bool WritePng(std::vector<uint8_t> rgb, int width, int height, const std::string& path) {
    std::string error;
    if (!WriteRgbPng({width, height, std::move(rgb)}, path, &error)) {
        std::fprintf(stderr, "dialgen: %s\n", error.c_str());
        return false;
    }
    return true;
}

}  // namespace

RgbImage ComposeFrame(const RgbImage& scale, const RgbImage& cover, double left, double right) {
    RgbImage frame = scale;
    DrawNeedle(frame, kPivotX, left);
    DrawNeedle(frame, kPivotX + kHalfShift, right);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* c = cover.at(x, y);
            if (c[0] != 255 || c[1] != 255 || c[2] != 255) {
                std::copy(c, c + 3, frame.at(x, y));
            }
        }
    }
    return frame;
}

bool SaveStackedPng(const std::vector<RgbImage>& frames, int zoom, const std::string& path) {
    const int width = kWidth * zoom, height = kHeight * zoom * static_cast<int>(frames.size());
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const RgbImage& frame = frames[y / (kHeight * zoom)];
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = frame.at(x / zoom, (y / zoom) % kHeight);
            std::copy(p, p + 3, &out[3 * (static_cast<size_t>(width) * y + x)]);
        }
    }
    return WritePng(std::move(out), width, height, path);
}

bool SavePng(const RgbImage& image, int zoom, const std::string& path) {
    return SaveStackedPng({image}, zoom, path);
}

}  // namespace dialgen
