// BView's drawing: every call translates the view's coordinates into its
// root's (the window buffer or the bitmap), clips to the view's visible part
// (and, during an update, to the part being redrawn), and hands the shape to
// the painter. Called with the owner locked.
#include <algorithm>
#include <cstring>

#include "interface/Bitmap.h"
#include "interface/View.h"
#include "interface/ViewRoot.h"

struct BView::Canvas {
    PixelSpan span;
    DrawState state;
    BPoint offset;

    BRect ToRoot(BRect rect) const { return rect.OffsetByCopy(offset.x, offset.y); }
    BPoint ToRoot(BPoint point) const { return point + offset; }
};

bool BView::PrepareCanvas(Canvas* canvas, pattern fill) const {
    if (!fRoot || IsHidden()) {
        return false;
    }
    canvas->span = fRoot->Span();
    if (!canvas->span.bits) {
        return false;
    }
    canvas->offset = RootOffset();
    BRect clip = RootClip() & canvas->span.Bounds();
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
    state.pen_size = fPenSize;
    return true;
}

void BView::FinishCanvas(const Canvas& canvas, BRect drawnInView) const {
    float margin = std::max(1.0f, fPenSize);
    BRect drawn = canvas.ToRoot(drawnInView).InsetByCopy(-margin, -margin) & canvas.state.clip;
    if (drawn.IsValid()) {
        fRoot->Drawn(drawn);
    }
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
    painter::DrawBitmap(canvas.span, canvas.state, pixels, bitmap->ColorSpace() == B_RGBA32, from,
                        canvas.ToRoot(destination));
    FinishCanvas(canvas, destination);
}

// ---- shapes ----------------------------------------------------------------

void BView::FillRect(BRect rect, pattern fill) {
    Canvas canvas;
    if (PrepareCanvas(&canvas, fill)) {
        painter::FillRect(canvas.span, canvas.state, canvas.ToRoot(rect));
        FinishCanvas(canvas, rect);
    }
}

void BView::StrokeRect(BRect rect, pattern fill) {
    Canvas canvas;
    if (PrepareCanvas(&canvas, fill)) {
        painter::StrokeRect(canvas.span, canvas.state, canvas.ToRoot(rect));
        FinishCanvas(canvas, rect);
    }
}

void BView::StrokeLine(BPoint start, BPoint end, pattern fill) {
    Canvas canvas;
    if (PrepareCanvas(&canvas, fill)) {
        painter::StrokeLine(canvas.span, canvas.state, canvas.ToRoot(start), canvas.ToRoot(end));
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
        painter::FillTriangle(canvas.span, canvas.state, canvas.ToRoot(a), canvas.ToRoot(b),
                              canvas.ToRoot(c));
        FinishCanvas(canvas, triangle_bounds(a, b, c));
    }
}

void BView::StrokeTriangle(BPoint a, BPoint b, BPoint c, pattern fill) {
    Canvas canvas;
    if (PrepareCanvas(&canvas, fill)) {
        painter::StrokeTriangle(canvas.span, canvas.state, canvas.ToRoot(a), canvas.ToRoot(b),
                                canvas.ToRoot(c));
        FinishCanvas(canvas, triangle_bounds(a, b, c));
    }
}

void BView::FillEllipse(BRect rect, pattern fill) {
    Canvas canvas;
    if (PrepareCanvas(&canvas, fill)) {
        painter::FillEllipse(canvas.span, canvas.state, canvas.ToRoot(rect));
        FinishCanvas(canvas, rect);
    }
}

void BView::FillEllipse(BPoint center, float rx, float ry, pattern fill) {
    FillEllipse(ellipse_rect(center, rx, ry), fill);
}

void BView::StrokeEllipse(BRect rect, pattern fill) {
    Canvas canvas;
    if (PrepareCanvas(&canvas, fill)) {
        painter::StrokeEllipse(canvas.span, canvas.state, canvas.ToRoot(rect));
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
        painter::FillRoundRect(canvas.span, canvas.state, canvas.ToRoot(rect),
                               (xRadius + yRadius) / 2);
        FinishCanvas(canvas, rect);
    }
}

void BView::StrokeRoundRect(BRect rect, float xRadius, float yRadius, pattern fill) {
    Canvas canvas;
    if (PrepareCanvas(&canvas, fill)) {
        painter::StrokeRoundRect(canvas.span, canvas.state, canvas.ToRoot(rect),
                                 (xRadius + yRadius) / 2);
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
        painter::DrawString(canvas.span, canvas.state, fFont, text, length, canvas.ToRoot(where));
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
        fRoot->Flush(false);
    }
}

void BView::Sync() const {
    if (fRoot) {
        fRoot->Flush(true);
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
