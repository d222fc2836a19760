// BCheckBox: drawing and toggling.
#include "interface/CheckBox.h"

#include <algorithm>
#include <cmath>

#include "interface/ControlLook.h"

using namespace control_look;

namespace {

// Draws a check box and flips its value on a completed click or Space. During a press the value
// stays as it was; fTracking and fPressedInside merely shade the box, and the release position
// decides whether Toggle runs. BoxFrame and GetPreferredSize share the same height formula, so the
// box stays centred in the preferred height.
constexpr float kBoxSize = 12;  // the box is kBoxSize + 1 pixels square
constexpr float kGap = 6;

}  // namespace

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
                     uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags) {}

BCheckBox::~BCheckBox() = default;

void BCheckBox::GetPreferredSize(float* width, float* height) {
    float line = line_height(this);
    if (width) {
        *width = std::ceil(1 + kBoxSize + kGap + StringWidth(Label()) + 3);
    }
    if (height) {
        *height = std::max(line + 3, kBoxSize + 3);
    }
}

// A line height of 16 gives a control height of 19 and a top of floor(7 / 2) = 3, so the box is
// (1, 3, 13, 15). With small fonts the box sets the height: a line of 10 gives 15 and a top of 1.
BRect BCheckBox::BoxFrame() const {
    float line = line_height(this);
    float top = std::floor((std::max(line + 3, kBoxSize + 3) - kBoxSize) / 2);
    return BRect(1, top, 1 + kBoxSize, top + kBoxSize);
}

void BCheckBox::Draw(BRect) {
    bool enabled = IsEnabled();
    BRect box = BoxFrame();
    BRect inside = sunken_bevel(this, box, enabled);
    bool pressed = fTracking && fPressedInside;
    SetHighColor(!enabled ? panel() : (pressed ? shadow() : make_color(255, 255, 255)));
    FillRect(inside);
    if (Value() == B_CONTROL_ON) {
        SetHighColor(enabled ? make_color(0, 0, 0) : shadow());
        BRect mark = inside.InsetByCopy(1, 1);
        SetPenSize(1);
        // The first pass draws the two diagonals, and the second adds a line one pixel to either
        // side of them, making the cross thicker.
        for (float d = 0; d <= 1; ++d) {
            StrokeLine(BPoint(mark.left + d, mark.top), BPoint(mark.right, mark.bottom - d));
            StrokeLine(BPoint(mark.left, mark.top + d), BPoint(mark.right - d, mark.bottom));
            StrokeLine(BPoint(mark.left + d, mark.bottom), BPoint(mark.right, mark.top + d));
            StrokeLine(BPoint(mark.left, mark.bottom - d), BPoint(mark.right - d, mark.top));
        }
    }
    float x = box.right + kGap;
    BRect line = Bounds();
    float baseline =
        centered_baseline(this, BRect(line.left, box.top - 2, line.right, box.bottom + 2));
    SetHighColor(text(enabled));
    DrawString(Label(), BPoint(x, baseline));
    if (ShowsFocus()) {
        focus_underline(this, x, x + StringWidth(Label()), baseline);
    }
}

// The value changes before Invoke, so the message carries the new state in "be:value".
void BCheckBox::Toggle() {
    SetValue(Value() == B_CONTROL_ON ? B_CONTROL_OFF : B_CONTROL_ON);
    Invoke();
}

void BCheckBox::MouseDown(BPoint where) {
    if (!IsEnabled()) {
        return;
    }
    fTracking = true;
    fPressedInside = Bounds().Contains(where);
    SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
    Invalidate();
}

void BCheckBox::MouseMoved(BPoint where, uint32, const BMessage*) {
    // Redraws only when the pointer crosses the edge, not on every move.
    if (fTracking && fPressedInside != Bounds().Contains(where)) {
        fPressedInside = !fPressedInside;
        Invalidate();
    }
}

void BCheckBox::MouseUp(BPoint where) {
    if (!fTracking) {
        return;
    }
    // Tracking ends before Toggle, so the box is no longer shaded as pressed, wherever the release
    // happens.
    fTracking = false;
    Invalidate();
    if (Bounds().Contains(where)) {
        Toggle();
    }
}

void BCheckBox::KeyDown(const char* bytes, int32 numBytes) {
    if (IsEnabled() && numBytes == 1 && bytes[0] == B_SPACE) {
        Toggle();
        return;
    }
    BControl::KeyDown(bytes, numBytes);
}
