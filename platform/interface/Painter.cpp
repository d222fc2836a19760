// Painter: rectangles, lines, triangles and bitmaps on a B_RGB32 pixel span.
// Ellipses and round rectangles are in PainterShapes.cpp, text in
// PainterText.cpp. The painter keeps no state: any thread may call it on its
// own span at the same time as others.
#include "interface/Painter.h"

#include <cstring>
#include <vector>

#include "interface/PainterPixels.h"

using namespace painter_detail;

namespace {

// Calls plot(x, y) for each pixel of the line from (x0, y0) to (x1, y1): one
// pixel a step along the major axis, the minor coordinate rounded from the
// exact line (the pixels Bresenham's algorithm picks).
template <class Plot>
void ForEachLinePixel(int32 x0, int32 y0, int32 x1, int32 y1, Plot plot) {
    int64 dx = int64(x1) - x0, dy = int64(y1) - y0;
    int64 adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    if (adx == 0 && ady == 0) {
        plot(x0, y0);
        return;
    }
    auto roundDiv = [](int64 num, int64 den) {  // den > 0, halves away from zero
        return num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den));
    };
    if (adx >= ady) {
        int64 step = dx > 0 ? 1 : -1;
        for (int64 i = 0; i <= adx; i++)
            plot(int32(x0 + i * step), int32(y0 + roundDiv(i * dy, adx)));
    } else {
        int64 step = dy > 0 ? 1 : -1;
        for (int64 i = 0; i <= ady; i++)
            plot(int32(x0 + roundDiv(i * dx, ady)), int32(y0 + i * step));
    }
}

void FillBox(const PixelSpan& span, const Ink& ink, Box b) {
    if (b.Empty())
        return;
    for (int32 y = b.y0; y <= b.y1; y++)
        ink.Span(span.Row(y), b.x0, b.x1);
}

// Fills the convex polygon by sampling pixel centres (points are in pixel
// coordinates: pixel (x, y) has its centre at (x + 0.5, y + 0.5)).
void FillConvexByCentres(const PixelSpan& span, const Box& clip, const Ink& ink, const BPoint* pts,
                         int n) {
    float top = pts[0].y, bottom = pts[0].y;
    for (int i = 1; i < n; i++) {
        top = std::min(top, pts[i].y);
        bottom = std::max(bottom, pts[i].y);
    }
    int32 y0 = std::max(clip.y0, PixelIndex(top - 0.5f));
    int32 y1 = std::min(clip.y1, PixelIndex(bottom - 0.5f));
    for (int32 y = y0; y <= y1; y++) {
        float yc = float(y) + 0.5f, left = 1e9f, right = -1e9f;
        for (int i = 0; i < n; i++) {
            BPoint a = pts[i], b = pts[(i + 1) % n];
            if ((yc < a.y && yc < b.y) || (yc > a.y && yc > b.y))
                continue;
            float x = a.y == b.y ? a.x : a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y);
            if (a.y == b.y) {
                left = std::min({left, a.x, b.x});
                right = std::max({right, a.x, b.x});
            } else {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        int32 x0 = std::max(clip.x0, int32(std::ceil(left - 0.5f)));
        int32 x1 = std::min(clip.x1, int32(std::floor(right - 0.5f)));
        if (x0 <= x1)
            ink.Span(span.Row(y), x0, x1);
    }
}

int32 PenWidth(const DrawState& state) {
    return std::max(1, PixelIndex(state.pen_size));
}

}  // namespace

namespace painter {

void FillRect(const PixelSpan& span, const DrawState& state, BRect rect) {
    if (!rect.IsValid())
        return;
    FillBox(span, Ink(state), BoxOf(rect) & ClipBox(span, state));
}

void StrokeRect(const PixelSpan& span, const DrawState& state, BRect rect) {
    if (!rect.IsValid())
        return;
    Box r = BoxOf(rect), clip = ClipBox(span, state);
    Ink ink(state);
    int32 w = PenWidth(state);
    if (r.x1 - r.x0 + 1 <= 2 * w || r.y1 - r.y0 + 1 <= 2 * w) {
        FillBox(span, ink, r & clip);
        return;
    }
    // The pen lies inside the rectangle; each band is drawn once.
    FillBox(span, ink, Box{r.x0, r.y0, r.x1, r.y0 + w - 1} & clip);
    FillBox(span, ink, Box{r.x0, r.y1 - w + 1, r.x1, r.y1} & clip);
    FillBox(span, ink, Box{r.x0, r.y0 + w, r.x0 + w - 1, r.y1 - w} & clip);
    FillBox(span, ink, Box{r.x1 - w + 1, r.y0 + w, r.x1, r.y1 - w} & clip);
}

void StrokeLine(const PixelSpan& span, const DrawState& state, BPoint from, BPoint to) {
    Box clip = ClipBox(span, state);
    if (clip.Empty())
        return;
    Ink ink(state);
    int32 x0 = PixelIndex(from.x), y0 = PixelIndex(from.y);
    int32 x1 = PixelIndex(to.x), y1 = PixelIndex(to.y);
    int32 w = PenWidth(state);
    if (w == 1) {
        ForEachLinePixel(x0, y0, x1, y1, [&](int32 x, int32 y) {
            if (clip.Contains(x, y))
                ink.Apply(span.Row(y)[x], 255);
        });
        return;
    }
    int32 lo = (w - 1) / 2, hi = w / 2;  // the pen around the centre pixel
    if (y0 == y1 || x0 == x1) {
        FillBox(
            span, ink,
            Box{std::min(x0, x1) - (y0 == y1 ? 0 : lo), std::min(y0, y1) - (y0 == y1 ? lo : 0),
                std::max(x0, x1) + (y0 == y1 ? 0 : hi), std::max(y0, y1) + (y0 == y1 ? hi : 0)} &
                clip);
        return;
    }
    // A wide slanted line: the rectangle of the pen swept along the centre line.
    float cx0 = float(x0) + 0.5f, cy0 = float(y0) + 0.5f;
    float cx1 = float(x1) + 0.5f, cy1 = float(y1) + 0.5f;
    float len = std::hypot(cx1 - cx0, cy1 - cy0), half = state.pen_size / 2;
    float nx = -(cy1 - cy0) / len * half, ny = (cx1 - cx0) / len * half;
    BPoint quad[4] = {BPoint(cx0 + nx, cy0 + ny), BPoint(cx1 + nx, cy1 + ny),
                      BPoint(cx1 - nx, cy1 - ny), BPoint(cx0 - nx, cy0 - ny)};
    FillConvexByCentres(span, clip, ink, quad, 4);
}

void FillTriangle(const PixelSpan& span, const DrawState& state, BPoint a, BPoint b, BPoint c) {
    Box clip = ClipBox(span, state);
    if (clip.Empty())
        return;
    // Every row of a convex shape is one run: from the leftmost to the rightmost
    // pixel of its outline on that row, so the fill covers exactly what
    // StrokeTriangle draws and everything between.
    int32 px[3] = {PixelIndex(a.x), PixelIndex(b.x), PixelIndex(c.x)};
    int32 py[3] = {PixelIndex(a.y), PixelIndex(b.y), PixelIndex(c.y)};
    int32 top = std::max(clip.y0, std::min({py[0], py[1], py[2]}));
    int32 bottom = std::min(clip.y1, std::max({py[0], py[1], py[2]}));
    if (top > bottom)
        return;
    std::vector<int32> left(size_t(bottom - top + 1), INT32_MAX), right(left.size(), INT32_MIN);
    for (int i = 0; i < 3; i++) {
        int j = (i + 1) % 3;
        ForEachLinePixel(px[i], py[i], px[j], py[j], [&](int32 x, int32 y) {
            if (y < top || y > bottom)
                return;
            left[size_t(y - top)] = std::min(left[size_t(y - top)], x);
            right[size_t(y - top)] = std::max(right[size_t(y - top)], x);
        });
    }
    Ink ink(state);
    for (int32 y = top; y <= bottom; y++) {
        int32 x0 = std::max(clip.x0, left[size_t(y - top)]);
        int32 x1 = std::min(clip.x1, right[size_t(y - top)]);
        if (x0 <= x1)
            ink.Span(span.Row(y), x0, x1);
    }
}

void StrokeTriangle(const PixelSpan& span, const DrawState& state, BPoint a, BPoint b, BPoint c) {
    StrokeLine(span, state, a, b);
    StrokeLine(span, state, b, c);
    StrokeLine(span, state, c, a);
}

}  // namespace painter
