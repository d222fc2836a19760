// Internal to the interface kit: what a tree of views draws into. A window's
// root is its backing buffer, presented through the server; a bitmap's root
// is the bitmap's own pixels. Every call is made with the owner locked (the
// window's lock or the bitmap's).
#pragma once

#include <cmath>

#include "interface/Painter.h"
#include "interface/Rect.h"
#include "interface/Region.h"

class BWindow;

class ViewRoot {
public:
    virtual ~ViewRoot() = default;

    virtual BWindow* Window() = 0;
    virtual PixelSpan Span() = 0;
    // While an update runs: the part being redrawn, in root coordinates;
    // drawing is clipped to it. An invalid rectangle otherwise.
    virtual BRect UpdateClip() = 0;
    // Asks for the part to be redrawn (Draw on the owner's thread, coalesced).
    virtual void Invalidate(BRect rootRect) = 0;
    // Drawing changed these pixels; the next flush shows them.
    virtual void Drawn(BRect rootRect) = 0;
    // The same for a region in root coordinates.
    virtual void Drawn(const BRegion& rootRegion) {
        for (int32 i = 0; i < rootRegion.CountRects(); ++i) {
            Drawn(rootRegion.RectAt(i));
        }
    }
    // Hands the changed pixels to the display, which keeps its own copy and
    // shows it without further calls.
    virtual void Flush() = 0;
    // Where the root's (0, 0) lies on the screen, and how many pixels (of
    // the span and of the screen) one of the root's units covers across and
    // down. Span, UpdateClip and Drawn are in pixels; Invalidate, and every
    // view's coordinates, in units.
    virtual BPoint ScreenOrigin() = 0;
    virtual float ScreenScale() { return 1; }
};

// A window drawn at a scale: its unit i covers pixels [round(i S),
// round((i + 1) S)), so neighbouring units' pixels tile the span. A
// rectangle of units (edges included, each rounded to the nearest unit as
// the painter rounds) into the pixels it covers, and the units a rectangle
// of pixels touches.
inline int32 scaled_edge(float unit, float scale) {
    return int32(std::floor(double(std::floor(unit + 0.5f)) * scale + 0.5));
}
inline BRect scaled_pixels(BRect units, float scale) {
    if (scale == 1) {
        return units;
    }
    return BRect(float(scaled_edge(units.left, scale)), float(scaled_edge(units.top, scale)),
                 float(scaled_edge(units.right + 1, scale) - 1),
                 float(scaled_edge(units.bottom + 1, scale) - 1));
}
inline BRect units_of(BRect pixels, float scale) {
    if (scale == 1) {
        return pixels;
    }
    return BRect(std::floor(pixels.left / scale), std::floor(pixels.top / scale),
                 std::ceil((pixels.right + 1) / scale) - 1,
                 std::ceil((pixels.bottom + 1) / scale) - 1);
}
