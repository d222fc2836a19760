// The printed dials read at every scale: each part of each standard type's
// dial is painted alone and its inked pixels measured. No two figures'
// boxes (the scale figures, the inner scale's, the legends and "L" or "R")
// share or touch a pixel; no figure comes within a pixel of a tick, a
// scale's line, the red zone or the peak lamp; and all of it lies inside the
// cover's window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "drawing/DialGeometry.h"
#include "drawing/DialPainter.h"
#include "drawing/NeedleGeometry.h"
#include "engine/MeterScale.h"
#include "meter/StandardDials.h"

namespace {

struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool empty() const { return x1 < x0; }
};

// One part as painted: what it is, its inked pixels and their box.
struct Ink {
    std::string name;
    bool figure;              // text: measured by its box
    std::vector<int> pixels;  // y * width + x
    Box box;
};

int channel_gap(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        most = std::max(most, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
    }
    return most;
}

class Dial {
public:
    Dial(MeterType type, float scale)
        : face_(standard_dial_face(type)),
          width_(int(std::lround(300 * scale))),
          height_(int(std::lround(100 * scale))),
          scale_(scale),
          ground_(0xff000000u | uint32_t(face_.face.red) << 16 | uint32_t(face_.face.green) << 8 |
                  face_.face.blue),
          pixels_(size_t(width_) * size_t(height_), ground_) {}

    // The pixels `paint` moves at least a fifth of the way from the face
    // towards `colour` (partly covered pixels count once they show).
    template <class Paint>
    Ink Measure(std::string name, bool figure, DialRgb colour, Paint paint) {
        std::fill(pixels_.begin(), pixels_.end(), ground_);
        paint(DialCanvas{pixels_.data(), width_, height_, width_, scale_});
        const uint32_t full =
            0xff000000u | uint32_t(colour.red) << 16 | uint32_t(colour.green) << 8 | colour.blue;
        const int threshold = std::max(8, channel_gap(full, ground_) / 5);
        Ink ink{std::move(name), figure, {}, {}};
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                if (channel_gap(pixels_[size_t(y) * width_ + x], ground_) >= threshold) {
                    ink.pixels.push_back(y * width_ + x);
                    ink.box = {std::min(ink.box.x0, x), std::min(ink.box.y0, y),
                               std::max(ink.box.x1, x), std::max(ink.box.y1, y)};
                }
            }
        }
        return ink;
    }

    // Every part of both halves, the lamps included.
    std::vector<Ink> Parts() {
        std::vector<Ink> parts;
        for (int half = 0; half < 2; ++half) {
            const std::string side = half == 0 ? "left " : "right ";
            auto part = [&](std::string name, bool figure, DialRgb colour, DialPart p, int i = 0) {
                parts.push_back(Measure(side + name, figure, colour, [&](const DialCanvas& c) {
                    paint_dial_part(face_, c, p, half, i);
                }));
            };
            part("scale line", false, face_.ink, DialPart::kScaleLine);
            if (face_.red_to > face_.red_from) {
                part("red zone", false, face_.red, DialPart::kRedZone);
            }
            for (size_t i = 0; i < face_.marks.size(); ++i) {
                const DialMark& m = face_.marks[i];
                const std::string at = m.label ? m.label : std::to_string(m.position);
                part("tick " + at, false, face_.ink, DialPart::kTick, int(i));
                if (m.label) {
                    part("figure " + at, true, face_.ink, DialPart::kFigure, int(i));
                }
            }
            if (!face_.inner_marks.empty()) {
                part("inner line", false, face_.ink, DialPart::kInnerLine);
                for (size_t i = 0; i < face_.inner_marks.size(); ++i) {
                    const std::string at = face_.inner_marks[i].label;
                    part("inner tick " + at, false, face_.ink, DialPart::kInnerTick, int(i));
                    part("inner figure " + at, true, face_.ink, DialPart::kInnerFigure, int(i));
                }
                part("inner legend", true, face_.ink, DialPart::kInnerLegend);
            }
            part("legend", true, face_.ink, DialPart::kLegend);
            part("channel", true, face_.ink, DialPart::kChannel);
            parts.push_back(Measure(side + "lamp", false, {255, 48, 32},
                                    [&](const DialCanvas& c) { paint_peak_lamp(c, half, true); }));
        }
        return parts;
    }

    // Whether pixel (x, y) lies inside the cover's window of its half, its
    // rounded corners included, a pixel in from the edge.
    bool InsideWindow(int index) const {
        const double x = (index % width_ + 0.5) / scale_, y = (index / width_ + 0.5) / scale_;
        const bool right = x >= 150;
        const double left = (right ? dial_art::kRightWindowLeft : dial_art::kWindowLeft) + 1;
        const double rightmost = (right ? dial_art::kRightWindowRight : dial_art::kWindowRight) - 1;
        const double top = dial_art::kWindowTop + 1, bottom = dial_art::kWindowBottom - 1;
        if (x < left || x > rightmost || y < top || y > bottom) {
            return false;
        }
        const double r = dial_art::kWindowRadius - 1;
        const double cx = std::clamp(x, left + r, rightmost - r);
        const double cy = std::clamp(y, top + r, bottom - r);
        return std::hypot(x - cx, y - cy) <= r;
    }

    int width() const { return width_; }

private:
    DialFace face_;
    int width_, height_;
    float scale_;
    uint32_t ground_;
    std::vector<uint32_t> pixels_;
};

// Boxes apart by at least one clear row or column of pixels.
bool boxes_apart(const Box& a, const Box& b) {
    return a.x1 + 1 < b.x0 || b.x1 + 1 < a.x0 || a.y1 + 1 < b.y0 || b.y1 + 1 < a.y0;
}

// Whether any pixel of `a` is one of `b`'s or next to one (eight ways).
bool pixels_touch(const Ink& a, const Ink& b, int width) {
    if (boxes_apart(a.box, b.box)) {
        return false;
    }
    const int w = a.box.x1 - a.box.x0 + 3, h = a.box.y1 - a.box.y0 + 3;
    std::vector<char> near(size_t(w) * size_t(h), 0);  // a's pixels grown by one
    for (const int p : a.pixels) {
        const int x = p % width - a.box.x0 + 1, y = p / width - a.box.y0 + 1;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                near[size_t(y + dy) * w + (x + dx)] = 1;
            }
        }
    }
    for (const int p : b.pixels) {
        const int x = p % width - a.box.x0 + 1, y = p / width - a.box.y0 + 1;
        if (x >= 0 && x < w && y >= 0 && y < h && near[size_t(y) * w + x]) {
            return true;
        }
    }
    return false;
}

TEST(DialFigures, NoFigureRunsIntoAnotherOrATickOrTheLampAtAnyScale) {
    fill_needle_tables();
    for (int t = 1; t < METER_TYPE_COUNT; ++t) {
        const MeterType type = MeterType(t);
        for (const float scale : {1.0f, 1.25f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f}) {
            SCOPED_TRACE(std::string(meter_type_label(type)) + " at " + std::to_string(scale));
            Dial dial(type, scale);
            const std::vector<Ink> parts = dial.Parts();
            for (size_t i = 0; i < parts.size(); ++i) {
                const Ink& a = parts[i];
                ASSERT_FALSE(a.box.empty()) << a.name << " paints nothing";
                for (const int p : a.pixels) {
                    if (!dial.InsideWindow(p)) {
                        ADD_FAILURE() << a.name << " runs out of the cover's window";
                        break;
                    }
                }
                if (!a.figure) {
                    continue;
                }
                for (size_t j = 0; j < parts.size(); ++j) {
                    const Ink& b = parts[j];
                    if (j == i || (b.figure && j < i)) {
                        continue;
                    }
                    if (b.figure) {
                        EXPECT_TRUE(boxes_apart(a.box, b.box)) << a.name << " and " << b.name;
                    } else {
                        EXPECT_FALSE(pixels_touch(a, b, dial.width()))
                            << a.name << " and " << b.name;
                    }
                }
            }
        }
    }
}

}  // namespace
