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

// The figures' strokes are condensed to this share of the font's widths,
// as an instrument's figures are narrower than they are tall.
constexpr double kFigureCondense = 0.85;
// Clear space, in frame pixels, between a figure and its scale's ticks, and
// between two figures' boxes: enough for a clear pixel between them at any
// scale, once each side's partly covered pixels are counted.
constexpr double kFigureToTick = 1.7;
constexpr double kFigureToFigure = 1.7;

struct TextStyle {
    double height;    // cap height in frame pixels
    double condense;  // the share of the font's widths
};

double pen_of(double height) {
    return std::max(0.6, height / STROKE_FONT_HEIGHT * 0.95);
}

// The box a text's ink fills, about its centre: half its width and height,
// the pen's round ends included.
struct HalfBox {
    double x, y;
};
HalfBox ink_half_box(const char* s, TextStyle style) {
    const double unit = style.height / STROKE_FONT_HEIGHT;
    const double pen = pen_of(style.height);
    return {stroke_text_width(s) * unit * style.condense / 2 + pen / 2, style.height / 2 + pen / 2};
}

// `text` centred on `centre`.
void text(const DialCanvas& canvas, const char* s, Point centre, TextStyle style, DialRgb c) {
    const double unit = style.height / STROKE_FONT_HEIGHT;
    const double across = unit * style.condense;
    const double width = pen_of(style.height);
    double x = centre.x - stroke_text_width(s) * across / 2;
    const double top = centre.y - style.height / 2;
    for (const char* p = s; *p; ++p) {
        if (*p == ' ') {
            x += 2.5 * across;
            continue;
        }
        const StrokeGlyph* g = stroke_glyph(*p);
        if (!g) {
            continue;
        }
        for (const std::span<const StrokePoint> stroke : g->strokes) {
            for (size_t i = 1; i < stroke.size(); ++i) {
                line(canvas, {x + stroke[i - 1].x * across, top + stroke[i - 1].y * unit},
                     {x + stroke[i].x * across, top + stroke[i].y * unit}, width, c);
            }
        }
        x += (g->width + STROKE_FONT_GAP) * across;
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
// tip ends 80 pixels out, on the main scale's line, whose ticks stand out
// from the line's inner edge so that the figures can come up to it (where
// they are spread widest); the inner scale's ticks hang in from its line.
struct Radii {
    double line_inner, line_outer;  // the scale's line
    double tick_inner, tick_outer;  // a figured mark's tick, its ink's ends
    double minor_outer;             // a tick alone's outer end
    double red_inner, red_outer;    // the red zone
    double figure_height;
};
constexpr Radii kMain = {79.3, 80.7, 79.3, 85.0, 83.5, 80.7, 84.5, 4.2};
constexpr Radii kInner = {61.4, 62.4, 58.0, 62.4, 62.4, 0, 0, 3.8};

double distance_from_pivot(int half, Point p) {
    return std::hypot(p.x - DIAL_PIVOT_X[half], p.y - DIAL_PIVOT_Y);
}

// A figure's centre: on its mark's line, as far out as keeps the whole of
// its box inside the circle kFigureToTick short of the ticks.
Point figure_against_ticks(int half, float position, HalfBox box, double tick_inner) {
    const double limit = tick_inner - kFigureToTick;
    auto fits = [&](double r) {
        const Point c = along(half, position, r);
        for (const double sx : {-1.0, 1.0}) {
            for (const double sy : {-1.0, 1.0}) {
                if (distance_from_pivot(half, {c.x + sx * box.x, c.y + sy * box.y}) > limit) {
                    return false;
                }
            }
        }
        return true;
    };
    double in = limit - box.x - box.y, out = limit;  // fits at `in`, not at `out`
    for (int i = 0; i < 40; ++i) {
        const double mid = (in + out) / 2;
        (fits(mid) ? in : out) = mid;
    }
    return along(half, position, in);
}

bool boxes_clear(Point a, HalfBox ha, Point b, HalfBox hb, double gap) {
    return std::fabs(a.x - b.x) >= ha.x + hb.x + gap || std::fabs(a.y - b.y) >= ha.y + hb.y + gap;
}

struct Figure {
    Point centre;
    HalfBox box;
};

// Where the dial prints the figures of `marks` (out[i] for each mark with a
// label): each against the ticks, then stepped in along its line, a quarter
// pixel at a time, while it is not clear of its neighbour towards the
// middle of the arc, so that of two crowded figures the one nearer the end
// of the scale gives way (and, at either end, goes down past the other).
// The distances are laid out on the left half and kept on the right, so
// both halves print alike.
constexpr size_t kMostMarks = 32;

void lay_figures(int half, std::span<const DialMark> marks, const Radii& r, Figure* out) {
    const TextStyle style{r.figure_height, kFigureCondense};
    const size_t count = std::min(marks.size(), kMostMarks);
    auto lay = [&](size_t i, const Figure* inner_neighbour) {
        Figure& f = out[i];
        f.box = ink_half_box(marks[i].label, style);
        f.centre = figure_against_ticks(0, marks[i].position, f.box, r.tick_inner);
        double radius = distance_from_pivot(0, f.centre);
        for (int step = 0; inner_neighbour && step < 80 &&
                           !boxes_clear(f.centre, f.box, inner_neighbour->centre,
                                        inner_neighbour->box, kFigureToFigure);
             ++step) {
            radius -= 0.25;
            f.centre = along(0, marks[i].position, radius);
        }
    };
    size_t middle = 0;  // the first figure at or past the middle of the arc
    while (middle < count && (!marks[middle].label || marks[middle].position < 0.5f)) {
        ++middle;
    }
    const Figure* neighbour = nullptr;
    for (size_t i = middle; i < count; ++i) {
        if (marks[i].label) {
            lay(i, neighbour);
            neighbour = &out[i];
        }
    }
    neighbour = middle < count ? &out[middle] : nullptr;
    for (size_t i = middle; i-- > 0;) {
        if (marks[i].label) {
            lay(i, neighbour);
            neighbour = &out[i];
        }
    }
    if (half != 0) {
        for (size_t i = 0; i < count; ++i) {
            if (marks[i].label) {
                out[i].centre =
                    along(half, marks[i].position, distance_from_pivot(0, out[i].centre));
            }
        }
    }
}

struct Selection {
    bool all;
    DialPart part;
    int half;
    int index;
    bool wants(DialPart p, int h, int i = 0) const {
        return all || (p == part && h == half && i == index);
    }
};

void scale(const DialCanvas& canvas, int half, std::span<const DialMark> marks, const Radii& r,
           DialRgb ink, bool inner, const Selection& only) {
    if (marks.empty()) {
        return;
    }
    if (only.wants(inner ? DialPart::kInnerLine : DialPart::kScaleLine, half)) {
        band(canvas, half, r.line_inner, r.line_outer, marks.front().position,
             marks.back().position, ink);
    }
    const DialPart tick = inner ? DialPart::kInnerTick : DialPart::kTick;
    const DialPart figure = inner ? DialPart::kInnerFigure : DialPart::kFigure;
    const TextStyle style{r.figure_height, kFigureCondense};
    Figure figures[kMostMarks];
    lay_figures(half, marks, r, figures);
    for (size_t i = 0; i < std::min(marks.size(), kMostMarks); ++i) {
        const DialMark& m = marks[i];
        const bool major = m.label != nullptr;
        if (only.wants(tick, half, int(i))) {
            // The round ends stay within the ticks' radii.
            const double width = major ? 1.1 : 0.8;
            line(canvas, along(half, m.position, r.tick_inner + width / 2),
                 along(half, m.position, (major ? r.tick_outer : r.minor_outer) - width / 2), width,
                 ink);
        }
        if (major && only.wants(figure, half, int(i))) {
            text(canvas, m.label, figures[i].centre, style, ink);
        }
    }
}

void paint_parts(const DialFace& face, const DialCanvas& canvas, const Selection& only) {
    for (int half = 0; half < 2; ++half) {
        if (face.red_to > face.red_from && only.wants(DialPart::kRedZone, half)) {
            band(canvas, half, kMain.red_inner, kMain.red_outer, face.red_from, face.red_to,
                 face.red);
        }
        scale(canvas, half, face.marks, kMain, face.ink, false, only);
        scale(canvas, half, face.inner_marks, kInner, face.ink, true, only);
        if (face.inner_legend && !face.inner_marks.empty() &&
            only.wants(DialPart::kInnerLegend, half)) {
            // Inside the last inner figure, along its line.
            const size_t last = std::min(face.inner_marks.size(), kMostMarks) - 1;
            Figure figures[kMostMarks];
            lay_figures(half, face.inner_marks, kInner, figures);
            const Figure& f = figures[last];
            const double r = distance_from_pivot(half, f.centre) - f.box.x - f.box.y - 2.5;
            text(canvas, face.inner_legend, along(half, face.inner_marks[last].position, r),
                 {kInner.figure_height, 1.0}, face.ink);
        }
        if (only.wants(DialPart::kLegend, half)) {
            const double legend_y = face.inner_marks.empty() ? 50.0 : 58.0;
            text(canvas, face.legend, {DIAL_PIVOT_X[half], legend_y}, {6.5, 1.0}, face.ink);
        }
        if (only.wants(DialPart::kChannel, half)) {
            text(canvas, half == 0 ? "L" : "R", {DIAL_PIVOT_X[half] - 50, 70}, {6.0, 1.0},
                 face.ink);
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
    paint_parts(face, canvas, {true, DialPart::kScaleLine, 0, 0});
}

void paint_dial_part(const DialFace& face, const DialCanvas& canvas, DialPart part, int half,
                     int index) {
    paint_parts(face, canvas, {false, part, half, index});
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
