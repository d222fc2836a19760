// The cover: a brushed-metal plate with two windows cut into it. The windows are a
// signed distance field (negative inside), so the same field gives the anti-aliased cut
// and the bevel that shades the plate along it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "drawing/DialArt.h"

namespace dial_art {

namespace {

constexpr Rgb kWhite{255, 255, 255};
// Plate shades stay in this range; the top one keeps every plate pixel off pure white,
// which the meter would make see-through.
constexpr double kDarkest = 84;
constexpr double kLightest = 254;

// A fixed-seed generator so that every run paints the same streaks.
class SplitMix {
public:
    explicit SplitMix(uint64_t seed) : state_(seed) {}
    // Uniform in [-1, 1).
    double Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) / static_cast<double>(1ull << 52) - 1.0;
    }

private:
    uint64_t state_;
};

// Horizontal brushing: every row has its own brightness and long streaks along x.
class BrushedTexture {
public:
    BrushedTexture() {
        SplitMix rng(0x5EEDD1A1u);
        std::array<double, kHeight> row{};
        for (double& r : row) {
            r = rng.Next();
        }
        // On the heap: painted at run time, on whatever thread loads the images.
        std::vector<double> grain(size_t(kWidth) * kHeight);
        for (double& g : grain) {
            g = rng.Next();
        }
        constexpr int kStreak = 18;
        for (int y = 0; y < kHeight; ++y) {
            const double band = 0.5 * row[y] + 0.25 * row[std::max(y - 1, 0)] +
                                0.25 * row[std::min(y + 1, kHeight - 1)];
            for (int x = 0; x < kWidth; ++x) {
                double streak = 0;
                for (int k = -kStreak; k <= kStreak; ++k) {
                    streak += grain[kWidth * y + std::clamp(x + k, 0, kWidth - 1)];
                }
                streak /= 2 * kStreak + 1;
                const double sheen = 7.0 * std::exp(-std::pow((y - 30.0) / 45.0, 2)) - 3.0;
                shade_[kWidth * y + x] =
                    158 + sheen + 9 * band + 36 * streak + 1.5 * grain[kWidth * y + x];
            }
        }
    }

    double at(int x, int y) const { return shade_[kWidth * y + x]; }
    // Between the texels' centres, for a cover painted larger than the texture.
    double between(double sx, double sy) const {
        const double fx = std::clamp(sx - 0.5, 0.0, kWidth - 1.0);
        const double fy = std::clamp(sy - 0.5, 0.0, kHeight - 1.0);
        const int x0 = std::min(int(fx), kWidth - 2);
        const int y0 = std::min(int(fy), kHeight - 2);
        const double ax = fx - x0, ay = fy - y0;
        const double top = at(x0, y0) + ax * (at(x0 + 1, y0) - at(x0, y0));
        const double bottom = at(x0, y0 + 1) + ax * (at(x0 + 1, y0 + 1) - at(x0, y0 + 1));
        return top + ay * (bottom - top);
    }

private:
    std::vector<double> shade_ = std::vector<double>(size_t(kWidth) * kHeight);
};

double RoundedRectDistance(double x, double y, double left, double top, double right, double bottom,
                           double radius) {
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double qx = std::abs(x - cx) - ((right - left) / 2 - radius);
    const double qy = std::abs(y - cy) - ((bottom - top) / 2 - radius);
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) -
           radius;
}

// First-order distance to the hump's ellipse: its implicit function over its gradient.
double HumpDistance(double x, double y, double centre_x) {
    constexpr double a = kHumpHalfWidth, b = kHumpHalfHeight;
    const double dx = x - centre_x, dy = y - (kHumpTop + b);
    const double f = (dx * dx) / (a * a) + (dy * dy) / (b * b) - 1;
    const double gx = 2 * dx / (a * a), gy = 2 * dy / (b * b);
    return f / std::max(std::hypot(gx, gy), 1e-9);
}

// Negative inside either window, positive on the plate.
double WindowDistance(double x, double y) {
    const bool left = x < kWidth / 2.0;
    const double rect = left ? RoundedRectDistance(x, y, kWindowLeft, kWindowTop, kWindowRight,
                                                   kWindowBottom, kWindowRadius)
                             : RoundedRectDistance(x, y, kRightWindowLeft, kWindowTop,
                                                   kRightWindowRight, kWindowBottom, kWindowRadius);
    const double hump = HumpDistance(x, y, left ? kHumpCentreX : kHumpCentreX + kRightHumpShift);
    // A smooth maximum leaves a small fillet where the hump meets the window's bottom.
    constexpr double k = 2.0;
    const double h = std::clamp(0.5 - 0.5 * (rect + hump) / k, 0.0, 1.0);
    return rect + h * (-hump - rect) + k * h * (1 - h);
}

class CoverShape {
public:
    // At scale 1 each pixel takes its own texel; larger, the texture is
    // interpolated, so the brushing stays smooth rather than blocky.
    explicit CoverShape(double scale) : smooth_(scale != 1) {}

    Rgb operator()(double sx, double sy) const {
        const double d = WindowDistance(sx, sy);
        if (d < 0) {
            return kWhite;
        }
        double shade;
        if (smooth_) {
            shade = texture_.between(sx, sy);
        } else {
            const int px = std::clamp(static_cast<int>(sx), 0, kWidth - 1);
            const int py = std::clamp(static_cast<int>(sy), 0, kHeight - 1);
            shade = texture_.at(px, py);
        }
        const double s =
            std::clamp(shade + WindowBevel(sx, sy, d) + OuterBevel(sx, sy), kDarkest, kLightest);
        return {s, s, std::min(s + 3, kLightest)};
    }

private:
    // A chamfer into each window lit from the upper left: the cut's lower and right sides
    // face the light, its upper and left sides fall into shade.
    static double WindowBevel(double x, double y, double d) {
        constexpr double kBand = 4.0;
        if (d >= kBand) {
            return 0;
        }
        constexpr double e = 0.25;
        const double gx = WindowDistance(x + e, y) - WindowDistance(x - e, y);
        const double gy = WindowDistance(x, y + e) - WindowDistance(x, y - e);
        const double len = std::max(std::hypot(gx, gy), 1e-9);
        // The chamfer's normal leans into the window, against the field's gradient.
        const double facing = (-gx / len) * -0.6 + (-gy / len) * -0.8;
        const double t = 1 - d / kBand;
        return t * t * (-28 + 100 * facing);
    }

    // The plate's rim: a bright edge along the top and left, a dark one along the bottom
    // and right.
    static double OuterBevel(double x, double y) {
        constexpr double kBand = 2.5;
        auto near = [](double dist) { return std::clamp(1 - dist / kBand, 0.0, 1.0); };
        return 85 * near(y) + 60 * near(x) - 80 * near(kHeight - y) - 65 * near(kWidth - x);
    }

    BrushedTexture texture_;
    bool smooth_;
};

}  // namespace

RgbImage PaintCover(double scale) {
    RgbImage image(ScaledWidth(scale), ScaledHeight(scale));
    const CoverShape shape(scale);
    const Sampling sampling(scale);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const Rgb c = Supersample(x, y, sampling, shape);
            const bool see_through = c.r == 255 && c.g == 255 && c.b == 255;
            image.set(x, y, c, see_through ? 255 : kLightest);
        }
    }
    return image;
}

}  // namespace dial_art
