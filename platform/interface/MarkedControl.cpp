// MarkedControl: the mark and label laid out, pressing and acting.
#include "interface/MarkedControl.h"

#include <algorithm>
#include <cmath>

#include "interface/ControlLook.h"

using namespace control_look;

namespace {

constexpr float kGap = 6;

}  // namespace

MarkedControl::MarkedControl(BRect frame, const char* name, const char* label, BMessage* message,
                             uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags) {}

MarkedControl::~MarkedControl() = default;

void MarkedControl::GetPreferredSize(float* width, float* height) {
    const float line = line_height(this);
    if (width) {
        *width = std::ceil(1 + kMarkSize + kGap + StringWidth(Label()) + 3);
    }
    if (height) {
        *height = std::max(line + 3, kMarkSize + 3);
    }
}

BRect MarkedControl::MarkFrame() const {
    const float line = line_height(this);
    const float top = std::floor((std::max(line + 3, kMarkSize + 3) - kMarkSize) / 2);
    return BRect(1, top, 1 + kMarkSize, top + kMarkSize);
}

void MarkedControl::Draw(BRect) {
    const bool enabled = IsEnabled();
    const BRect mark = MarkFrame();
    DrawMark(mark, fTracking && fPressedInside);
    const float x = mark.right + kGap;
    const BRect bounds = Bounds();
    const float baseline =
        centered_baseline(this, BRect(bounds.left, mark.top - 2, bounds.right, mark.bottom + 2));
    SetHighColor(text(enabled));
    DrawString(Label(), BPoint(x, baseline));
    if (ShowsFocus()) {
        focus_underline(this, x, x + StringWidth(Label()), baseline);
    }
}

void MarkedControl::MouseDown(BPoint where) {
    if (!IsEnabled()) {
        return;
    }
    fTracking = true;
    fPressedInside = Bounds().Contains(where);
    SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
    Invalidate();
}

void MarkedControl::MouseMoved(BPoint where, uint32, const BMessage*) {
    if (fTracking && fPressedInside != Bounds().Contains(where)) {
        fPressedInside = !fPressedInside;
        Invalidate();
    }
}

void MarkedControl::MouseUp(BPoint where) {
    if (!fTracking) {
        return;
    }
    fTracking = false;
    Invalidate();
    if (Bounds().Contains(where)) {
        Act();
    }
}

void MarkedControl::KeyDown(const char* bytes, int32 numBytes) {
    if (IsEnabled() && numBytes == 1 && bytes[0] == B_SPACE) {
        Act();
        return;
    }
    BControl::KeyDown(bytes, numBytes);
}
