// BRadioButton: the round button drawn, and one of a group chosen.
#include "interface/RadioButton.h"

#include <vector>

#include "interface/ControlLook.h"
#include "interface/InterfaceDefs.h"

using namespace control_look;

BRadioButton::BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
                           uint32 resizingMode, uint32 flags)
    : MarkedControl(frame, name, label, message, resizingMode, flags) {}

BRadioButton::~BRadioButton() = default;

void BRadioButton::SetValue(int32 value) {
    value = value == B_CONTROL_OFF ? B_CONTROL_OFF : B_CONTROL_ON;
    if (BView* parent = Parent(); parent && value == B_CONTROL_ON) {
        for (int32 i = 0; i < parent->CountChildren(); ++i) {
            auto* other = dynamic_cast<BRadioButton*>(parent->ChildAt(i));
            if (other && other != this && other->Value() != B_CONTROL_OFF) {
                other->MarkedControl::SetValue(B_CONTROL_OFF);
            }
        }
    }
    if (value != Value()) {
        MarkedControl::SetValue(value);
    }
}

void BRadioButton::KeyDown(const char* bytes, int32 numBytes) {
    const char key = numBytes == 1 ? bytes[0] : 0;
    const int step = key == B_DOWN_ARROW || key == B_RIGHT_ARROW ? 1
                     : key == B_UP_ARROW || key == B_LEFT_ARROW  ? -1
                                                                 : 0;
    BView* parent = Parent();
    if (step == 0 || !IsEnabled() || !parent) {
        MarkedControl::KeyDown(bytes, numBytes);
        return;
    }
    std::vector<BRadioButton*> group;
    size_t self = 0;
    for (int32 i = 0; i < parent->CountChildren(); ++i) {
        auto* button = dynamic_cast<BRadioButton*>(parent->ChildAt(i));
        if (button == this) {
            self = group.size();
        }
        if (button && (button == this || button->IsEnabled())) {
            group.push_back(button);
        }
    }
    BRadioButton* next = group[(self + group.size() + size_t(step)) % group.size()];
    if (next != this) {
        next->MakeFocus(true);
        next->Act();
    }
}

void BRadioButton::DrawMark(BRect mark, bool pressed) {
    const bool enabled = IsEnabled();
    const BPoint centre((mark.left + mark.right + 1) / 2, (mark.top + mark.bottom + 1) / 2);
    const float radius = (kMarkSize + 1) / 2;
    // Sunken as a check box's box is: a shadow ring lit from the bottom right
    // by a white one, a dark outline, the inside white (grey while pressed,
    // the panel's while disabled).
    auto faded = [enabled](rgb_color color) { return enabled ? color : mix(color, panel(), 0.5f); };
    SetHighColor(faded(shadow()));
    FillEllipse(centre, radius, radius);
    SetHighColor(make_color(255, 255, 255));
    FillEllipse(centre + BPoint(0.5f, 0.5f), radius - 0.5f, radius - 0.5f);
    SetHighColor(faded(dark_edge()));
    FillEllipse(centre, radius - 1, radius - 1);
    SetHighColor(!enabled ? panel() : (pressed ? shadow() : make_color(255, 255, 255)));
    FillEllipse(centre, radius - 2, radius - 2);
    if (Value() == B_CONTROL_ON) {
        SetHighColor(enabled ? make_color(0, 0, 0) : shadow());
        FillEllipse(centre, radius - 4, radius - 4);
    }
}

void BRadioButton::Act() {
    if (Value() == B_CONTROL_ON) {
        return;
    }
    SetValue(B_CONTROL_ON);
    Invoke();
}
