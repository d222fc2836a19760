// BRadioButton: a round button and a label, one of a group of choices. The
// group is the radio buttons with the same parent view: turning one on (by
// the user, or by SetValue) turns the others off, so that one at most is
// on. A click released over a button that is off, or Space while it has the
// focus, turns it on and sends its message once; the one already on sends
// nothing, since nothing changed. The arrow keys move the focus and the
// choice to the group's next enabled button (down and right) or the one
// before it (up and left), round from the last to the first.
#pragma once

#include "interface/MarkedControl.h"

class BRadioButton : public MarkedControl {
public:
    BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                 uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BRadioButton() override;

    // B_CONTROL_ON also turns the group's other buttons off.
    void SetValue(int32 value) override;
    void KeyDown(const char* bytes, int32 numBytes) override;

protected:
    void DrawMark(BRect mark, bool pressed) override;
    void Act() override;
};
