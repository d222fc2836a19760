// BStringView: a line of text.
#include "interface/StringView.h"

#include <cmath>

#include "interface/ControlLook.h"

// Draws one line of text at the top of the view, set left, right or centred. The setters store the
// new state and invalidate the view; Draw measures the text afresh each time, so no layout is kept
// that could go stale. A null text becomes an empty string.
BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
                         uint32 flags)
    : BView(frame, name, resizingMode, flags), fText(text ? text : "") {}

BStringView::~BStringView() = default;

void BStringView::SetText(const char* text) {
    std::string next = text ? text : "";
    if (next != fText) {
        fText = std::move(next);
        Invalidate();
    }
}

void BStringView::SetAlignment(alignment flag) {
    fAlignment = flag;
    Invalidate();
}

void BStringView::GetPreferredSize(float* width, float* height) {
    if (width) {
        *width = std::ceil(StringWidth(fText.c_str()));
    }
    if (height) {
        *height = control_look::line_height(this);
    }
}

void BStringView::AttachedToWindow() {
    if (BView* parent = Parent(); parent && parent->ViewColor() != B_TRANSPARENT_COLOR) {
        SetViewColor(parent->ViewColor());
        SetLowColor(parent->ViewColor());
    }
}

void BStringView::Draw(BRect) {
    BRect bounds = Bounds();
    float width = StringWidth(fText.c_str());
    float x = 0;
    if (fAlignment == B_ALIGN_RIGHT) {
        // The + 1 turns the last pixel's coordinate into a width: with bounds.right at 99 and a
        // text 40 wide, x is 60, and centring gives 30.
        x = bounds.right + 1 - width;
    } else if (fAlignment == B_ALIGN_CENTER) {
        x = std::round((bounds.Width() + 1 - width) / 2);
    }
    font_height height;
    GetFontHeight(&height);
    SetHighColor(ui_color(B_PANEL_TEXT_COLOR));
    DrawString(fText.c_str(), BPoint(x, std::ceil(height.ascent)));
}
