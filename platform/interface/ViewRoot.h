// Internal to the interface kit: what a tree of views draws into. A window's
// root is its backing buffer, presented through the server; a bitmap's root
// is the bitmap's own pixels. Every call is made with the owner locked (the
// window's lock or the bitmap's).
#pragma once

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
    // Where the root's (0, 0) lies on the screen, and how many screen pixels
    // one of the root's pixels covers across and down.
    virtual BPoint ScreenOrigin() = 0;
    virtual float ScreenScale() { return 1; }
};
