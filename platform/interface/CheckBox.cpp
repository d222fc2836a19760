// BCheckBox: the box drawn, and toggling.
#include "interface/CheckBox.h"

#include "interface/ControlLook.h"

using namespace control_look;

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
                     uint32 resizingMode, uint32 flags)
    : MarkedControl(frame, name, label, message, resizingMode, flags) {}

BCheckBox::~BCheckBox() = default;

void BCheckBox::DrawMark(BRect box, bool pressed) {
    const bool enabled = IsEnabled();
    BRect inside = sunken_bevel(this, box, enabled);
    SetHighColor(!enabled ? panel() : (pressed ? shadow() : make_color(255, 255, 255)));
    FillRect(inside);
    if (Value() == B_CONTROL_ON) {
        SetHighColor(enabled ? make_color(0, 0, 0) : shadow());
        BRect mark = inside.InsetByCopy(1, 1);
        SetPenSize(1);
        for (float d = 0; d <= 1; ++d) {
            StrokeLine(BPoint(mark.left + d, mark.top), BPoint(mark.right, mark.bottom - d));
            StrokeLine(BPoint(mark.left, mark.top + d), BPoint(mark.right - d, mark.bottom));
            StrokeLine(BPoint(mark.left + d, mark.bottom), BPoint(mark.right, mark.top + d));
            StrokeLine(BPoint(mark.left, mark.bottom - d), BPoint(mark.right - d, mark.top));
        }
    }
}

void BCheckBox::Act() {
    SetValue(Value() == B_CONTROL_ON ? B_CONTROL_OFF : B_CONTROL_ON);
    Invoke();
}
