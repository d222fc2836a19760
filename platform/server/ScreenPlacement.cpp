#include "server/ScreenPlacement.h"

#include <algorithm>
#include <cmath>

#include "server/Decoration.h"
#include "server/Driver.h"

namespace server {
namespace {

// A rectangle of pixels as a half-open area: BRect(0, 0, 9, 9) covers [0, 10) x [0, 10).
struct Area {
    double left, top, right, bottom;

    explicit Area(BRect r) : left(r.left), top(r.top), right(r.right + 1), bottom(r.bottom + 1) {}
    Area(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}

    bool Empty() const { return right <= left || bottom <= top; }
    double Size() const { return Empty() ? 0 : (right - left) * (bottom - top); }
    Area operator&(const Area& o) const {
        return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                std::min(bottom, o.bottom)};
    }
};

// What of `area` lies outside `cut`: up to four pieces.
void subtract(const Area& area, const Area& cut, std::vector<Area>* pieces) {
    const Area inside = area & cut;
    if (inside.Empty()) {
        pieces->push_back(area);
        return;
    }
    const Area candidates[] = {{area.left, area.top, area.right, inside.top},           // above
                               {area.left, inside.bottom, area.right, area.bottom},     // below
                               {area.left, inside.top, inside.left, inside.bottom},     // left
                               {inside.right, inside.top, area.right, inside.bottom}};  // right
    for (const Area& piece : candidates) {
        if (!piece.Empty()) {
            pieces->push_back(piece);
        }
    }
}

bool shown_whole(const Area& window, const std::vector<Area>& monitors) {
    std::vector<Area> hidden = {window};
    for (const Area& monitor : monitors) {
        std::vector<Area> rest;
        for (const Area& piece : hidden) {
            subtract(piece, monitor, &rest);
        }
        hidden = std::move(rest);
    }
    return hidden.empty();
}

// The squared distance between two areas that do not meet (0 when they do).
double distance2(const Area& a, const Area& b) {
    const double dx = std::max({0.0, b.left - a.right, a.left - b.right});
    const double dy = std::max({0.0, b.top - a.bottom, a.top - b.bottom});
    return dx * dx + dy * dy;
}

// Along one axis: how far [low, high) moves to lie in [from, to), keeping `low` in it
// when it is longer.
double shift(double low, double high, double from, double to) {
    if (high - low > to - from || low < from) {
        return from - low;
    }
    return high > to ? to - high : 0;
}

std::vector<Area> valid_areas(const std::vector<BRect>& monitors) {
    std::vector<Area> areas;
    for (const BRect& monitor : monitors) {
        if (monitor.IsValid()) {
            areas.emplace_back(monitor);
        }
    }
    return areas;
}

// The one of `areas` (not empty) that shows the most of `window`, or the
// closest where none shows any.
const Area& nearest_area(const Area& window, const std::vector<Area>& areas) {
    const Area* nearest = &areas.front();
    for (const Area& area : areas) {
        const double shown = (window & area).Size(), best = (window & *nearest).Size();
        if (shown > best ||
            (shown == best && distance2(window, area) < distance2(window, *nearest))) {
            nearest = &area;
        }
    }
    return *nearest;
}

}  // namespace

BPoint offset_onto_monitors(BRect outer, const std::vector<BRect>& monitors) {
    const std::vector<Area> areas = valid_areas(monitors);
    const Area window(outer);
    if (window.Empty() || areas.empty() || shown_whole(window, areas)) {
        return BPoint(0, 0);
    }
    const Area& nearest = nearest_area(window, areas);
    return BPoint(float(shift(window.left, window.right, nearest.left, nearest.right)),
                  float(shift(window.top, window.bottom, nearest.top, nearest.bottom)));
}

BRect monitor_for(BRect outer, const std::vector<BRect>& monitors) {
    const std::vector<Area> areas = valid_areas(monitors);
    if (areas.empty()) {
        return BRect();
    }
    const Area& nearest = nearest_area(Area(outer), areas);
    return BRect(float(nearest.left), float(nearest.top), float(nearest.right - 1),
                 float(nearest.bottom - 1));
}

float fitting_scale(const WindowDescription& description, const std::vector<BRect>& areas) {
    const BRect area = monitor_for(decorated_frame(description), areas);
    if (!area.IsValid()) {
        return description.scale;
    }
    // In quarters, from the window's own scale down.
    WindowDescription trial = description;
    for (int quarters = int(std::lround(description.scale * 4)); quarters > 4; --quarters) {
        trial.scale = float(quarters) / 4;
        const BRect outer = decorated_frame(trial);
        if (outer.Width() <= area.Width() && outer.Height() <= area.Height()) {
            return trial.scale;
        }
    }
    return std::min(description.scale, 1.0f);
}

}  // namespace server
