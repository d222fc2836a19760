// BButton: drawing, clicks, keys and the default button.
#include "interface/Button.h"

#include <algorithm>
#include <cmath>

#include "interface/ControlLook.h"
#include "interface/Window.h"

using namespace control_look;

namespace {

// Draws a push button and turns mouse and key input into sent messages. The pressed state is the
// control's value: MouseDown starts tracking, MouseMoved switches the value as the pointer crosses
// the edge, and MouseUp clears it before sending, while Draw reads it to pick the look. The
// default flag is held both here and as the window's default button; MakeDefault keeps the two in
// step, and AttachedToWindow repeats it once a window exists.
constexpr float kDefaultRing = 3;

}  // namespace

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags) {}

BButton::~BButton() = default;

// Without a window this just records the flag. The size is not changed here, although the ring
// counts in GetPreferredSize.
void BButton::MakeDefault(bool isDefault) {
    fDefault = isDefault;
    if (BWindow* window = Window()) {
        if (isDefault) {
            if (auto* old = dynamic_cast<BButton*>(window->DefaultButton()); old && old != this) {
                // The recursive call clears the old button's flag and the window's entry, so it
                // must come before this button is registered.
                old->MakeDefault(false);
            }
            window->SetDefaultButton(this);
        } else if (window->DefaultButton() == this) {
            // Cleared only if this button holds the entry, so that a button which isn't the
            // default can't remove another one.
            window->SetDefaultButton(nullptr);
        }
    }
    Invalidate();
}

void BButton::AttachedToWindow() {
    BControl::AttachedToWindow();
    if (fDefault) {
        MakeDefault(true);
    }
}

// Either pointer may be null. A label 40 wide needs 60, so the minimum of 75 applies, and a
// default button gets 75 + 6 = 81.
void BButton::GetPreferredSize(float* width, float* height) {
    float ring = fDefault ? 2 * kDefaultRing : 0;
    if (width) {
        *width = std::max(75.0f, std::ceil(StringWidth(Label()) + 20)) + ring;
    }
    if (height) {
        *height = line_height(this) + 9 + ring;
    }
}

void BButton::ResizeToPreferred() {
    float width = 0;
    float height = 0;
    GetPreferredSize(&width, &height);
    ResizeTo(width, height);
}

void BButton::Draw(BRect) {
    bool enabled = IsEnabled();
    bool pressed = Value() == B_CONTROL_ON;
    BRect frame = Bounds();
    if (fDefault) {
        SetHighColor(enabled ? dark_edge() : shadow());
        StrokeRoundRect(frame.InsetByCopy(1, 1), 4, 4);
        // The body shrinks to leave room for the ring: bounds of 0 to 80 put the ring at 1 to 79
        // and the body at 3 to 77.
        frame.InsetBy(kDefaultRing, kDefaultRing);
    }
    rgb_color face = pressed ? shadow() : tint(panel(), 0.25f);
    SetHighColor(enabled ? face : panel());
    FillRoundRect(frame, 3, 3);
    SetHighColor(ShowsFocus() ? navigation() : (enabled ? dark_edge() : shadow()));
    StrokeRoundRect(frame, 3, 3);
    BRect inner = frame.InsetByCopy(1, 1);
    if (pressed) {
        SetHighColor(dark_edge());
        StrokeLine(BPoint(inner.left + 1, inner.top), BPoint(inner.right - 1, inner.top));
        StrokeLine(BPoint(inner.left, inner.top + 1), BPoint(inner.left, inner.bottom - 1));
    } else {
        SetHighColor(enabled ? make_color(255, 255, 255) : tint(panel(), 0.4f));
        StrokeLine(BPoint(inner.left + 1, inner.top), BPoint(inner.right - 1, inner.top));
        StrokeLine(BPoint(inner.left, inner.top + 1), BPoint(inner.left, inner.bottom - 1));
        SetHighColor(enabled ? shadow() : tint(shadow(), 0.4f));
        StrokeLine(BPoint(inner.left + 1, inner.bottom), BPoint(inner.right - 1, inner.bottom));
        StrokeLine(BPoint(inner.right, inner.top + 1), BPoint(inner.right, inner.bottom - 1));
    }
    float width = StringWidth(Label());
    // The + 1 counts pixels, as a BRect's width is one less than the pixels it covers. With a body
    // from 0 to 75 and a label 40 wide, x is (76 - 40) / 2 = 18.
    float x = std::round(frame.left + (frame.Width() + 1 - width) / 2);
    float baseline = centered_baseline(this, frame);
    SetHighColor(pressed ? make_color(255, 255, 255) : text(enabled));
    DrawString(Label(), BPoint(x, baseline));
    if (ShowsFocus()) {
        focus_underline(this, x, x + width, baseline);
    }
}

void BButton::MouseDown(BPoint where) {
    if (!IsEnabled()) {
        return;
    }
    fTracking = true;
    SetValue(Bounds().Contains(where) ? B_CONTROL_ON : B_CONTROL_OFF);
    // Keeps pointer events coming when the pointer leaves the view, so a release outside still
    // ends the tracking.
    SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
}

void BButton::MouseMoved(BPoint where, uint32, const BMessage*) {
    if (fTracking) {
        SetValue(Bounds().Contains(where) ? B_CONTROL_ON : B_CONTROL_OFF);
    }
}

void BButton::MouseUp(BPoint where) {
    if (!fTracking) {
        return;
    }
    fTracking = false;
    bool inside = Bounds().Contains(where);
    // The value goes off before Invoke, so the "be:value" of a click is B_CONTROL_OFF.
    SetValue(B_CONTROL_OFF);
    if (inside) {
        Invoke();
    }
}

void BButton::KeyDown(const char* bytes, int32 numBytes) {
    if (IsEnabled() && numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER)) {
        Invoke();
        return;
    }
    // Other keys, and any key on a disabled button, go to the base class.
    BControl::KeyDown(bytes, numBytes);
}
