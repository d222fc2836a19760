#include "meter/StandardDials.h"

#include <mutex>
#include <vector>

#include "drawing/NeedleGeometry.h"
#include "engine/MeterScale.h"

namespace {

struct Faces {
    std::vector<DialMark> marks[METER_TYPE_COUNT];
    std::vector<DialMark> inner[METER_TYPE_COUNT];
    DialFace face[METER_TYPE_COUNT];
};

constexpr DialRgb kCream = {246, 236, 203};  // the VU meter's face
constexpr DialRgb kPaper = {246, 246, 241};  // the programme meters'
constexpr DialRgb kInk = {28, 28, 28};
constexpr DialRgb kRed = {214, 40, 36};

const Faces& faces() {
    static Faces built;
    static std::once_flag once;
    std::call_once(once, [] {
        fill_needle_tables();
        for (int t = 1; t < METER_TYPE_COUNT; ++t) {
            const MeterType type = MeterType(t);
            const MeterScale& scale = meter_scale(type);
            for (const ScaleMark& m : scale.marks) {
                built.marks[t].push_back({position_of_reading(type, m.reading), m.label});
            }
            for (const ScaleMark& m : scale.percent_marks) {
                built.inner[t].push_back({position_of_reading(type, m.reading), m.label});
            }
            DialFace& face = built.face[t];
            face.marks = built.marks[t];
            face.inner_marks = built.inner[t];
            face.red_from = position_of_reading(type, scale.red_from);
            face.red_to = position_of_reading(type, scale.red_to);
            face.legend = scale.legend;
            face.inner_legend = built.inner[t].empty() ? nullptr : "%";
            face.face = type == MeterType::kVu ? kCream : kPaper;
            face.ink = kInk;
            face.red = kRed;
        }
    });
    return built;
}

}  // namespace

const DialFace& standard_dial_face(MeterType type) {
    return faces().face[int(type)];
}

void paint_standard_dial(MeterType type, const DialCanvas& canvas) {
    paint_dial_face(standard_dial_face(type), canvas);
}

void paint_standard_dial_on(MeterType type, DialRgb face, const DialCanvas& canvas) {
    DialFace on = standard_dial_face(type);
    on.face = face;
    paint_dial_face(on, canvas);
}
