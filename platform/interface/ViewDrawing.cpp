// BView's drawing: every call translates the view's coordinates into its
// root's (the window buffer or the bitmap), clips to the view's visible part
// (during an update, to the part being redrawn; with a clipping region, to
// each of its rectangles in turn), and hands the shape to the painter.
// Called with the owner locked.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "interface/Bitmap.h"
#include "interface/Region.h"
#include "interface/View.h"
#include "interface/ViewRoot.h"

namespace {

// The unit a coordinate rounds to, as the painter rounds.
int32 PixelIndexOf(float v) {
    return int32(std::floor(v + 0.5f));
}

}  // namespace

// In a window drawn at a scale, the canvas maps the view's units to the
// window's pixels: a rectangle to the pixels its units cover (neighbours
// tile), a point to the centre of its unit's pixels, the pen and the font
// by the scale. A view that draws in pixels, and every view at scale 1,
// only moves by its offset.
struct BView::Canvas {
    PixelSpan span;
    DrawState state;
    BPoint offset;                    // to the root, in the canvas's own measure
    float scale = 1;                  // root pixels a view unit
    const BRegion* region = nullptr;  // view coordinates, or null

    BRect ToRoot(BRect rect) const {
        rect.OffsetBy(offset.x, offset.y);
        return scale == 1 ? rect : scaled_pixels(rect, scale);
    }
    BPoint ToRoot(BPoint point) const {
        point += offset;
        if (scale == 1) {
            return point;
        }
        auto centre = [this](float v) { return (std::floor(v + 0.5f) + 0.5f) * scale - 0.5f; };
        return BPoint(centre(point.x), centre(point.y));
    }
    // Where text starts: the pixel edge of its unit.
    BPoint TextOrigin(BPoint point) const {
        point += offset;
        if (scale == 1) {
            return point;
        }
        return BPoint(float(scaled_edge(point.x, scale)), float(scaled_edge(point.y, scale)));
    }
};

bool BView::PrepareCanvas(Canvas* canvas, pattern fill) const {
    if (!fRoot || IsHidden()) {
        return false;
    }
    canvas->span = fRoot->Span();
    if (!canvas->span.bits) {
        return false;
    }
    const float scale = fRoot->ScreenScale();
    const BPoint offset = RootOffset();
    if (scale != 1 && fDrawsInPixels) {
        canvas->offset =
            BPoint(float(scaled_edge(offset.x, scale)), float(scaled_edge(offset.y, scale)));
        canvas->scale = 1;
    } else {
        canvas->offset = offset;
        canvas->scale = scale;
    }
    BRect clip = scaled_pixels(RootClip(), scale) & canvas->span.Bounds();
    BRect update = fRoot->UpdateClip();
    if (update.IsValid()) {
        clip = clip & update;
    }
    if (!clip.IsValid()) {
        return false;
    }
    DrawState& state = canvas->state;
    state.clip = clip;
    bool low = memcmp(fill.data, B_SOLID_LOW.data, sizeof fill.data) == 0;
    state.high = low ? fLowColor : fHighColor;
    state.low = fLowColor;
    state.mode = fDrawingMode;
    state.alpha_source = fAlphaSource;
    state.alpha_func = fAlphaFunction;
    state.pen_size = fPenSize * canvas->scale;
    if (fClipping) {
        const BRect inView = (canvas->scale == 1 ? clip : units_of(clip, canvas->scale))
                                 .OffsetByCopy(-canvas->offset.x, -canvas->offset.y);
        if (!fClipRegion || !fClipRegion->Intersects(inView)) {
            return false;
        }
        canvas->region = fClipRegion.get();
    }
    return true;
}

template <typename Paint>
void BView::PaintClipped(Canvas& canvas, Paint paint) const {
    if (!canvas.region) {
        paint(canvas.state);
        return;
    }
    const BRect clip = canvas.state.clip;
    for (int32 i = 0; i < canvas.region->CountRects(); ++i) {
        canvas.state.clip = canvas.ToRoot(canvas.region->RectAt(i)) & clip;
        if (canvas.state.clip.IsValid()) {
            paint(canvas.state);
        }
    }
    canvas.state.clip = clip;
}

void BView::FinishCanvas(const Canvas& canvas, BRect drawnInView) const {
    const float pen = std::max(1.0f, fPenSize);
    const float margin = canvas.scale == 1 ? pen : std::ceil(pen * canvas.scale);
    BRect drawn = canvas.ToRoot(drawnInView).InsetByCopy(-margin, -margin) & canvas.state.clip;
    if (!drawn.IsValid()) {
        return;
    }
    if (!canvas.region) {
        fRoot->Drawn(drawn);
        return;
    }
    const BRect regionFrame = canvas.ToRoot(canvas.region->Frame());
    if (drawn.Contains(regionFrame) && canvas.offset == BPoint(0, 0) && canvas.scale == 1) {
        fRoot->Drawn(*canvas.region);  // all of it, as it is
        return;
    }
    for (int32 i = 0; i < canvas.region->CountRects(); ++i) {
        const BRect part = canvas.ToRoot(canvas.region->RectAt(i)) & drawn;
        if (part.IsValid()) {
            fRoot->Drawn(part);
        }
    }
}

void BView::ConstrainClippingRegion(BRegion* region) {
    fClipping = region != nullptr;
    if (!region) {
        return;
    }
    if (!fClipRegion) {
        fClipRegion = std::make_unique<BRegion>();
    }
    fClipRegion->MakeEmpty();
    fClipRegion->Include(region);
}

void BView::SetBlendingMode(source_alpha source, alpha_function function) {
    fAlphaSource = source;
    fAlphaFunction = function;
}

void BView::GetBlendingMode(source_alpha* source, alpha_function* function) const {
    if (source) {
        *source = fAlphaSource;
    }
    if (function) {
        *function = fAlphaFunction;
    }
}

void BView::SetFont(const BFont* font, uint32 mask) {
    if (!font) {
        return;
    }
    if (mask == B_FONT_ALL) {
        fFont = *font;
        return;
    }
    if (mask & B_FONT_SIZE) {
        fFont.SetSize(font->Size());
    }
    if (mask & B_FONT_FAMILY_AND_STYLE) {
        fFont.SetBold(font->IsBold());
    }
}

// ---- bitmaps -------------------------------------------------------------

void BView::DrawBitmap(const BBitmap* bitmap) {
    if (bitmap) {
        DrawBitmap(bitmap, bitmap->Bounds(), bitmap->Bounds());
    }
}

void BView::DrawBitmap(const BBitmap* bitmap, BPoint where) {
    if (bitmap) {
        BRect bounds = bitmap->Bounds();
        DrawBitmap(bitmap, bounds, bounds.OffsetToCopy(where));
    }
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect destination) {
    if (bitmap) {
        DrawBitmap(bitmap, bitmap->Bounds(), destination);
    }
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination) {
    Canvas canvas;
    if (!bitmap || !PrepareCanvas(&canvas, B_SOLID_HIGH)) {
        return;
    }
    PixelSpan pixels = bitmap->Span();
    if (!pixels.bits) {
        return;
    }
    // The bitmap's own coordinates may not start at (0, 0).
    BRect bounds = bitmap->Bounds();
    BRect from = source.OffsetByCopy(-bounds.left, -bounds.top);
    const bool alpha = bitmap->ColorSpace() == B_RGBA32;
    const BRect to = canvas.ToRoot(destination);
    if (canvas.region && canvas.offset == BPoint(0, 0) && canvas.scale == 1) {
        // The region is in root coordinates already: one call for all of it.
        painter::DrawBitmap(canvas.span, canvas.state, pixels, alpha, from, to,
                            canvas.region->Rects(), canvas.region->CountRects());
    } else {
        PaintClipped(canvas, [&](const DrawState& state) {
            painter::DrawBitmap(canvas.span, state, pixels, alpha, from, to);
        });
    }
    FinishCanvas(canvas, destination);
}

// ---- shapes ----------------------------------------------------------------

void BView::FillRect(BRect rect, pattern fill) {
    Canvas canvas;
    if (PrepareCanvas(&canvas, fill)) {
        PaintClipped(canvas, [&](const DrawState& state) {
            painter::FillRect(canvas.span, state, canvas.ToRoot(rect));
        });
        FinishCanvas(canvas, rect);
    }
}

void BView::StrokeRect(BRect rect, pattern fill) {
    Canvas canvas;
    if (PrepareCanvas(&canvas, fill)) {
        PaintClipped(canvas, [&](const DrawState& state) {
            painter::StrokeRect(canvas.span, state, canvas.ToRoot(rect));
        });
        FinishCanvas(canvas, rect);
    }
}

void BView::StrokeLine(BPoint start, BPoint end, pattern fill) {
    Canvas canvas;
    if (PrepareCanvas(&canvas, fill)) {
        // Drawn larger, a thin line across or down covers its units' pixels,
        // as a rectangle of them would.
        const bool tiles = canvas.scale != 1 && fPenSize <= 1 &&
                           (PixelIndexOf(start.x) == PixelIndexOf(end.x) ||
                            PixelIndexOf(start.y) == PixelIndexOf(end.y));
        PaintClipped(canvas, [&](const DrawState& state) {
            if (tiles) {
                painter::FillRect(
                    canvas.span, state,
                    canvas.ToRoot(BRect(std::min(start.x, end.x), std::min(start.y, end.y),
                                        std::max(start.x, end.x), std::max(start.y, end.y))));
                return;
            }
            painter::StrokeLine(canvas.span, state, canvas.ToRoot(start), canvas.ToRoot(end));
        });
        FinishCanvas(canvas, BRect(std::min(start.x, end.x), std::min(start.y, end.y),
                                   std::max(start.x, end.x), std::max(start.y, end.y)));
    }
    fPenLocation = end;
}

void BView::StrokeLine(BPoint end, pattern fill) {
    StrokeLine(fPenLocation, end, fill);
}

namespace {

BRect triangle_bounds(BPoint a, BPoint b, BPoint c) {
    return BRect(std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::max({a.x, b.x, c.x}),
                 std::max({a.y, b.y, c.y}));
}

BRect ellipse_rect(BPoint center, float rx, float ry) {
    return BRect(center.x - rx, center.y - ry, center.x + rx, center.y + ry);
}

}  // namespace

void BView::FillTriangle(BPoint a, BPoint b, BPoint c, pattern fill) {
    Canvas canvas;
    if (PrepareCanvas(&canvas, fill)) {
        PaintClipped(canvas, [&](const DrawState& state) {
            painter::FillTriangle(canvas.span, state, canvas.ToRoot(a), canvas.ToRoot(b),
                                  canvas.ToRoot(c));
        });
        FinishCanvas(canvas, triangle_bounds(a, b, c));
    }
}

void BView::StrokeTriangle(BPoint a, BPoint b, BPoint c, pattern fill) {
    Canvas canvas;
    if (PrepareCanvas(&canvas, fill)) {
        PaintClipped(canvas, [&](const DrawState& state) {
            painter::StrokeTriangle(canvas.span, state, canvas.ToRoot(a), canvas.ToRoot(b),
                                    canvas.ToRoot(c));
        });
        FinishCanvas(canvas, triangle_bounds(a, b, c));
    }
}

void BView::FillEllipse(BRect rect, pattern fill) {
    Canvas canvas;
    if (PrepareCanvas(&canvas, fill)) {
        PaintClipped(canvas, [&](const DrawState& state) {
            painter::FillEllipse(canvas.span, state, canvas.ToRoot(rect));
        });
        FinishCanvas(canvas, rect);
    }
}

void BView::FillEllipse(BPoint center, float rx, float ry, pattern fill) {
    FillEllipse(ellipse_rect(center, rx, ry), fill);
}

void BView::StrokeEllipse(BRect rect, pattern fill) {
    Canvas canvas;
    if (PrepareCanvas(&canvas, fill)) {
        PaintClipped(canvas, [&](const DrawState& state) {
            painter::StrokeEllipse(canvas.span, state, canvas.ToRoot(rect));
        });
        FinishCanvas(canvas, rect);
    }
}

void BView::StrokeEllipse(BPoint center, float rx, float ry, pattern fill) {
    StrokeEllipse(ellipse_rect(center, rx, ry), fill);
}

// The painter's round rectangles take one radius; the two are averaged.
void BView::FillRoundRect(BRect rect, float xRadius, float yRadius, pattern fill) {
    Canvas canvas;
    if (PrepareCanvas(&canvas, fill)) {
        PaintClipped(canvas, [&](const DrawState& state) {
            painter::FillRoundRect(canvas.span, state, canvas.ToRoot(rect),
                                   (xRadius + yRadius) / 2 * canvas.scale);
        });
        FinishCanvas(canvas, rect);
    }
}

void BView::StrokeRoundRect(BRect rect, float xRadius, float yRadius, pattern fill) {
    Canvas canvas;
    if (PrepareCanvas(&canvas, fill)) {
        PaintClipped(canvas, [&](const DrawState& state) {
            painter::StrokeRoundRect(canvas.span, state, canvas.ToRoot(rect),
                                     (xRadius + yRadius) / 2 * canvas.scale);
        });
        FinishCanvas(canvas, rect);
    }
}

// ---- text ------------------------------------------------------------------

void BView::DrawString(const char* text, int32 length, BPoint where) {
    if (!text) {
        return;
    }
    float width = fFont.StringWidth(text, length);
    Canvas canvas;
    if (PrepareCanvas(&canvas, B_SOLID_HIGH)) {
        PaintClipped(canvas, [&](const DrawState& state) {
            painter::DrawString(canvas.span, state, fFont, text, length, canvas.TextOrigin(where),
                                canvas.scale);
        });
        font_height height;
        fFont.GetHeight(&height);
        FinishCanvas(canvas, BRect(where.x, where.y - height.ascent - 1, where.x + width + 1,
                                   where.y + height.descent + 1));
    }
    fPenLocation = BPoint(where.x + width, where.y);
}

void BView::DrawString(const char* text, BPoint where) {
    if (text) {
        DrawString(text, int32(strlen(text)), where);
    }
}

void BView::DrawString(const char* text) {
    DrawString(text, fPenLocation);
}

// ---- showing ---------------------------------------------------------------

void BView::Flush() const {
    if (fRoot) {
        fRoot->Flush();
    }
}

void BView::Sync() const {
    if (fRoot) {
        fRoot->Flush();
    }
}

void BView::Invalidate() {
    Invalidate(Bounds());
}

void BView::Invalidate(BRect rect) {
    if (!fRoot || IsHidden()) {
        return;
    }
    BPoint offset = RootOffset();
    BRect area = rect.OffsetByCopy(offset.x, offset.y) & RootClip();
    if (area.IsValid()) {
        fRoot->Invalidate(area);
    }
}
