// The dial face. Each scale is a union of simple shapes (stroke, end caps, ticks) tested
// in the pivot's frame with y pointing up; supersampling anti-aliases it into the white.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "drawing/DialArt.h"

namespace dial_art {

namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kInk{84, 84, 84};
constexpr Rgb kRed{230, 75, 75};

struct Vec {
    double x, y;
};

Vec Direction(double degrees) {
    const double a = degrees * std::numbers::pi / 180.0;
    return {std::cos(a), std::sin(a)};
}

double Dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y;
}
// Positive when b lies counter-clockwise of a.
double Cross(Vec a, Vec b) {
    return a.x * b.y - a.y * b.x;
}

class ScaleShape {
public:
    explicit ScaleShape(Rgb face = kWhite)
        : face_(face),
          left_end_(Direction(kLeftEnd)),
          right_end_(Direction(kRightEnd)),
          red_from_(Direction(kRedFrom)) {
        for (int i = 0; i < kTickCount; ++i) {
            ticks_[i] = Direction(kTicks[i]);
        }
    }

    Rgb operator()(double sx, double sy) const {
        const Vec p{sx - kPivotX, kPivotY - sy};
        if (!Inked(p)) {
            return face_;
        }
        return Cross(red_from_, p) <= 0 ? kRed : kInk;
    }

private:
    static constexpr int kTickCount = sizeof(kTicks) / sizeof(kTicks[0]);

    bool Inked(Vec p) const {
        const double r = std::hypot(p.x, p.y);
        const double past_left = Cross(p, left_end_);    // >= 0: clockwise of the left end
        const double past_right = Cross(right_end_, p);  // >= 0: counter-clockwise of the right
        if (r >= kStrokeInner && r <= kStrokeOuter && past_left >= 0 && past_right >= 0) {
            return true;
        }
        // End caps: bars across the stroke whose outer side is flush with the stroke's end.
        if (OnBar(Dot(p, left_end_), past_left, kCapInner, kCapOuter, 0, kCapWidth) ||
            OnBar(Dot(p, right_end_), past_right, kCapInner, kCapOuter, 0, kCapWidth)) {
            return true;
        }
        for (const Vec& t : ticks_) {
            if (OnBar(Dot(p, t), Cross(t, p), kTickInner, kTickOuter, -kTickWidth / 2,
                      kTickWidth / 2)) {
                return true;
            }
        }
        return false;
    }

    static bool OnBar(double along, double across, double from, double to, double lo, double hi) {
        return along >= from && along <= to && across >= lo && across <= hi;
    }

    Rgb face_;
    Vec left_end_, right_end_, red_from_;
    Vec ticks_[kTickCount];
};

}  // namespace

RgbImage PaintScale(double scale) {
    return PaintScaleOn(scale, kWhite);
}

RgbImage PaintScaleOn(double scale, Rgb face) {
    const ScaleShape shape(face);
    if (scale == 1) {
        // The right half is the left one copied: the halves are 150 pixels apart.
        RgbImage image;
        const Sampling sampling(1);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kHalfShift; ++x) {
                image.set(x, y, Supersample(x, y, sampling, shape));
            }
        }
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kHalfShift; ++x) {
                const uint8_t* from = image.at(x, y);
                uint8_t* to = image.at(x + kHalfShift, y);
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
            }
        }
        return image;
    }
    // At other scales the halves' distance need not be whole pixels: each
    // pixel is painted, the right half's in its own pivot's frame.
    RgbImage image(ScaledWidth(scale), ScaledHeight(scale));
    const Sampling sampling(scale);
    auto both_halves = [&shape](double sx, double sy) {
        return shape(sx < kHalfShift ? sx : sx - kHalfShift, sy);
    };
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.set(x, y, Supersample(x, y, sampling, both_halves));
        }
    }
    return image;
}

}  // namespace dial_art
