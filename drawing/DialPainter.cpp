// The dial painter: each element is a shape (a line with round ends, a ring
// band between two angles, a disc) whose pixels are covered by 4 x 4
// samples and mixed over the canvas; only the pixels of a shape's box are
// visited.
#include "drawing/DialPainter.h"

#include <algorithm>
#include <cmath>

#include "drawing/NeedleGeometry.h"
#include "drawing/StrokeFont.h"

namespace {

constexpr int kSamples = 4;  // a side of the samples a pixel is split into

struct Point {
    double x, y;
};

uint32_t word_of(DialRgb c) {
    return uint32_t(c.blue) | uint32_t(c.green) << 8 | uint32_t(c.red) << 16 | 0xff000000u;
}

void mix(uint32_t* pixel, DialRgb c, double coverage) {
    if (coverage <= 0) {
        return;
    }
    if (coverage >= 1) {
        *pixel = word_of(c);
        return;
    }
    const uint32_t old = *pixel;
    auto channel = [&](int shift, uint8_t value) {
        const double o = double((old >> shift) & 0xff);
        return uint32_t(std::lround(o + (double(value) - o) * coverage)) << shift;
    };
    *pixel = channel(0, c.blue) | channel(8, c.green) | channel(16, c.red) | 0xff000000u;
}

// Mixes `c` over the pixels whose samples `inside` (frame coordinates)
// holds, within the frame box left..right, top..bottom.
template <class Inside>
void fill(const DialCanvas& canvas, double left, double top, double right, double bottom, DialRgb c,
          Inside inside) {
    const double s = canvas.scale;
    const int32_t x0 = std::max(0, int32_t(std::floor(left * s)));
    const int32_t y0 = std::max(0, int32_t(std::floor(top * s)));
    const int32_t x1 = std::min(canvas.width - 1, int32_t(std::ceil(right * s)));
    const int32_t y1 = std::min(canvas.height - 1, int32_t(std::ceil(bottom * s)));
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            int hits = 0;
            for (int j = 0; j < kSamples; ++j) {
                for (int i = 0; i < kSamples; ++i) {
                    const Point p{(x + (i + 0.5) / kSamples) / s, (y + (j + 0.5) / kSamples) / s};
                    hits += inside(p) ? 1 : 0;
                }
            }
            mix(canvas.pixels + size_t(y) * size_t(canvas.stride) + size_t(x), c,
                double(hits) / (kSamples * kSamples));
        }
    }
}

// A line of `width` with round ends.
void line(const DialCanvas& canvas, Point a, Point b, double width, DialRgb c) {
    const double r = width / 2;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    fill(canvas, std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::max(a.x, b.x) + r,
         std::max(a.y, b.y) + r, c, [&](Point p) {
             double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
             t = std::clamp(t, 0.0, 1.0);
             const double ex = p.x - (a.x + t * dx), ey = p.y - (a.y + t * dy);
             return ex * ex + ey * ey <= r * r;
         });
}

void disc(const DialCanvas& canvas, Point centre, double radius, DialRgb c) {
    fill(canvas, centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius, c,
         [&](Point p) {
             const double ex = p.x - centre.x, ey = p.y - centre.y;
             return ex * ex + ey * ey <= radius * radius;
         });
}

// The band between radii inner and outer about `pivot`, between the
// needle's directions at positions from and to.
void band(const DialCanvas& canvas, int half, double inner, double outer, float from, float to,
          DialRgb c) {
    const Point pivot{DIAL_PIVOT_X[half], DIAL_PIVOT_Y};
    const DialDirection a = needle_direction(half, from);
    const DialDirection b = needle_direction(half, to);
    // Cross products: a point lies past a towards full scale (clockwise on
    // the screen) and short of b.
    fill(canvas, pivot.x - outer, pivot.y - outer, pivot.x + outer, pivot.y, c, [&](Point p) {
        const double px = p.x - pivot.x, py = p.y - pivot.y;
        const double r2 = px * px + py * py;
        if (r2 < inner * inner || r2 > outer * outer) {
            return false;
        }
        const double past_a = a.x * py - a.y * px;
        const double past_b = b.x * py - b.y * px;
        return past_a >= 0 && past_b <= 0;
    });
}

// `text` centred on `centre`, `height` frame pixels high.
void text(const DialCanvas& canvas, const char* s, Point centre, double height, DialRgb c) {
    const double unit = height / STROKE_FONT_HEIGHT;
    const double width = std::max(0.6, unit * 0.95);
    double x = centre.x - stroke_text_width(s) * unit / 2;
    const double top = centre.y - height / 2;
    for (const char* p = s; *p; ++p) {
        if (*p == ' ') {
            x += 2.5 * unit;
            continue;
        }
        const StrokeGlyph* g = stroke_glyph(*p);
        if (!g) {
            continue;
        }
        for (const std::span<const StrokePoint> stroke : g->strokes) {
            for (size_t i = 1; i < stroke.size(); ++i) {
                line(canvas, {x + stroke[i - 1].x * unit, top + stroke[i - 1].y * unit},
                     {x + stroke[i].x * unit, top + stroke[i].y * unit}, width, c);
            }
        }
        x += (g->width + STROKE_FONT_GAP) * unit;
    }
}

// Where the needle's drawn centre line for `position` crosses the circle of
// `radius` about the pivot. The line runs along the needle's direction
// through (pivot x, 96.5), a row below the pivot's centre: smooth_line's
// error term starts half a step on, so every row's pair of pixels sits one
// row's slope to the side of the line from pivot to tip.
Point along(int half, float position, double radius) {
    const DialDirection d = needle_direction(half, position);
    const double below = NEEDLE_LINE_Y - DIAL_PIVOT_Y;
    // |(0, below) + s d| = radius, the root ahead of the pivot.
    const double s =
        -below * d.y + std::sqrt(below * below * d.y * d.y - below * below + radius * radius);
    return {DIAL_PIVOT_X[half] + s * d.x, NEEDLE_LINE_Y + s * d.y};
}

// The geometry of a scale, in frame pixels from the pivot. The needle's
// tip ends 80 pixels out, on the scale's line.
struct Radii {
    double line_inner, line_outer;  // the scale's line
    double tick_inner, tick_outer;  // a mark's tick
    double red_inner, red_outer;    // the red zone
    double label;                   // the figures' centres
    double label_height;
};
constexpr Radii kMain = {79.3, 80.7, 75.5, 84.5, 80.7, 84.5, 70.0, 4.4};
constexpr Radii kInner = {61.4, 62.4, 58.5, 62.4, 0, 0, 55.0, 3.8};

void scale(const DialCanvas& canvas, int half, std::span<const DialMark> marks, const Radii& r,
           DialRgb ink) {
    if (marks.empty()) {
        return;
    }
    band(canvas, half, r.line_inner, r.line_outer, marks.front().position, marks.back().position,
         ink);
    for (const DialMark& m : marks) {
        const bool major = m.label != nullptr;
        const double inner = major ? r.tick_inner : (r.tick_inner + r.tick_outer) / 2 - 1.5;
        const double outer = major ? r.tick_outer : (r.tick_inner + r.tick_outer) / 2 + 2.0;
        line(canvas, along(half, m.position, inner), along(half, m.position, outer),
             major ? 1.1 : 0.8, ink);
        if (major) {
            text(canvas, m.label, along(half, m.position, r.label), r.label_height, ink);
        }
    }
}

}  // namespace

DialDirection needle_direction(int half, float position) {
    const int32_t index = needle_index(position);
    const NeedleTip tip = half == 0 ? left_needle_tip(index) : right_needle_tip(index);
    // The direction from the pivot's pixel to the tip's.
    const double dx = double(tip.x) - DIAL_PIVOT_X[half];
    const double dy = double(tip.y) + 0.5 - DIAL_PIVOT_Y;
    const double length = std::hypot(dx, dy);
    return {dx / length, dy / length};
}

void paint_dial_face(const DialFace& face, const DialCanvas& canvas) {
    const uint32_t ground = word_of(face.face);
    for (int32_t y = 0; y < canvas.height; ++y) {
        std::fill_n(canvas.pixels + size_t(y) * size_t(canvas.stride), canvas.width, ground);
    }
    for (int half = 0; half < 2; ++half) {
        if (face.red_to > face.red_from) {
            band(canvas, half, kMain.red_inner, kMain.red_outer, face.red_from, face.red_to,
                 face.red);
        }
        scale(canvas, half, face.marks, kMain, face.ink);
        scale(canvas, half, face.inner_marks, kInner, face.ink);
        if (face.inner_legend && !face.inner_marks.empty()) {
            const Point end = along(half, face.inner_marks.back().position, kInner.label - 8);
            text(canvas, face.inner_legend, end, kInner.label_height, face.ink);
        }
        const double legend_y = face.inner_marks.empty() ? 50.0 : 58.0;
        text(canvas, face.legend, {DIAL_PIVOT_X[half], legend_y}, 6.5, face.ink);
        text(canvas, half == 0 ? "L" : "R", {DIAL_PIVOT_X[half] - 50, 70}, 6.0, face.ink);
    }
}

void paint_peak_lamp(const DialCanvas& canvas, int half, bool lit) {
    const LampPlace& lamp = PEAK_LAMP_PLACES[half];
    const Point centre{lamp.x, lamp.y};
    disc(canvas, centre, lamp.radius + 0.8, {70, 70, 70});
    disc(canvas, centre, lamp.radius, lit ? DialRgb{255, 48, 32} : DialRgb{92, 22, 20});
    if (lit) {
        disc(canvas, {lamp.x - 1.0, lamp.y - 1.0}, lamp.radius * 0.35, {255, 190, 170});
    }
}

bool on_peak_lamp(int half, float x, float y) {
    const LampPlace& lamp = PEAK_LAMP_PLACES[half];
    const float dx = x - lamp.x, dy = y - lamp.y;
    const float reach = lamp.radius + 3.0f;  // a little around it, for a finger
    return dx * dx + dy * dy <= reach * reach;
}
