// BCheckBox: a box and a label; value B_CONTROL_ON (1) when checked, else
// B_CONTROL_OFF (0). Each toggle by the user (a click released over the
// control, or Space while it has the focus) sends the message once.
#pragma once

#include "interface/Control.h"

class BCheckBox : public BControl {
public:
    BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
              uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
              uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BCheckBox() override;

    // The box, the gap and the label, one line of the font high.
    void GetPreferredSize(float* width, float* height) override;

    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void MouseUp(BPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;

private:
    BRect BoxFrame() const;
    void Toggle();

    bool fTracking = false;
    bool fPressedInside = false;
};
