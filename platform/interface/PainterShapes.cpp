// Ellipses and round rectangles, anti-aliased: each pixel is covered by how
// far its centre lies inside the shape's edge (a signed distance, clamped to
// one pixel), so straight edges on whole pixels stay crisp and curves get
// soft edges. Strokes are the band of pen_size pixels inside the outline, so
// a stroked shape never reaches beyond its rectangle.
#include <cmath>

#include "interface/Painter.h"
#include "interface/PainterPixels.h"

using namespace painter_detail;

namespace {

// The shape's area in continuous coordinates: the pixels left..right cover
// left to right + 1.
struct Area {
    float cx, cy, hx, hy;  // centre and half sizes
    explicit Area(BRect rect) {
        Box b = BoxOf(rect);
        cx = (float(b.x0) + float(b.x1) + 1) / 2;
        cy = (float(b.y0) + float(b.y1) + 1) / 2;
        hx = (float(b.x1) - float(b.x0) + 1) / 2;
        hy = (float(b.y1) - float(b.y0) + 1) / 2;
    }
};

// Approximate distance from (x, y) (relative to the centre) to the ellipse
// with half axes hx, hy: negative inside.
float EllipseDistance(float x, float y, float hx, float hy) {
    if (hx <= 0 || hy <= 0)
        return 1e9f;
    float nx = x / hx, ny = y / hy;
    float r = std::sqrt(nx * nx + ny * ny);
    float gx = x / (hx * hx), gy = y / (hy * hy);
    float g = std::sqrt(gx * gx + gy * gy);
    if (g < 1e-6f)
        return -std::min(hx, hy);
    return (r - 1) * r / g;
}

// Exact distance from (x, y) (relative to the centre) to the rectangle with
// half sizes hx, hy and corners rounded by radius.
float RoundRectDistance(float x, float y, float hx, float hy, float radius) {
    float qx = std::fabs(x) - (hx - radius), qy = std::fabs(y) - (hy - radius);
    float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

// Draws the pixels of box whose centres lie within the shape, with coverage
// 0.5 - distance clamped to 0..1.
template <class Distance>
void Cover(const PixelSpan& span, const DrawState& state, Box box, const Area& area,
           Distance distance) {
    box = box & ClipBox(span, state);
    Ink ink(state);
    for (int32 y = box.y0; y <= box.y1; y++) {
        uint32* row = span.Row(y);
        float py = float(y) + 0.5f - area.cy;
        for (int32 x = box.x0; x <= box.x1; x++) {
            float d = distance(float(x) + 0.5f - area.cx, py);
            if (d >= 0.5f)
                continue;
            uint32 coverage = d <= -0.5f ? 255 : uint32(std::lround((0.5f - d) * 255));
            ink.Apply(row[x], coverage);
        }
    }
}

float ClampRadius(float radius, const Area& a) {
    return std::clamp(radius, 0.0f, std::min(a.hx, a.hy));
}

}  // namespace

namespace painter {

void FillEllipse(const PixelSpan& span, const DrawState& state, BRect rect) {
    if (!rect.IsValid())
        return;
    Area a(rect);
    Cover(span, state, BoxOf(rect), a,
          [&](float x, float y) { return EllipseDistance(x, y, a.hx, a.hy); });
}

void StrokeEllipse(const PixelSpan& span, const DrawState& state, BRect rect) {
    if (!rect.IsValid())
        return;
    Area a(rect);
    float pen = std::max(1.0f, state.pen_size);
    Cover(span, state, BoxOf(rect), a, [&](float x, float y) {
        float outer = EllipseDistance(x, y, a.hx, a.hy);
        float inner = EllipseDistance(x, y, a.hx - pen, a.hy - pen);
        return std::max(outer, -inner);
    });
}

void FillRoundRect(const PixelSpan& span, const DrawState& state, BRect rect, float radius) {
    if (!rect.IsValid())
        return;
    Area a(rect);
    float r = ClampRadius(radius, a);
    Cover(span, state, BoxOf(rect), a,
          [&](float x, float y) { return RoundRectDistance(x, y, a.hx, a.hy, r); });
}

void StrokeRoundRect(const PixelSpan& span, const DrawState& state, BRect rect, float radius) {
    if (!rect.IsValid())
        return;
    Area a(rect);
    float r = ClampRadius(radius, a);
    float pen = std::max(1.0f, state.pen_size);
    float innerRadius = std::max(0.0f, r - pen);
    Cover(span, state, BoxOf(rect), a, [&](float x, float y) {
        float outer = RoundRectDistance(x, y, a.hx, a.hy, r);
        float inner = a.hx <= pen || a.hy <= pen
                          ? 1e9f
                          : RoundRectDistance(x, y, a.hx - pen, a.hy - pen, innerRadius);
        return std::max(outer, -inner);
    });
}

}  // namespace painter
