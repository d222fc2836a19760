// BCheckBox: a box and a label; value B_CONTROL_ON (1) when checked, else
// B_CONTROL_OFF (0). Each toggle by the user (a click released over the
// control, or Space while it has the focus) sends the message once.
#pragma once

#include "interface/MarkedControl.h"

class BCheckBox : public MarkedControl {
public:
    BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
              uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
              uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BCheckBox() override;

protected:
    void DrawMark(BRect box, bool pressed) override;
    void Act() override;
};
