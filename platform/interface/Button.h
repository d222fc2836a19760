// BButton: a raised, rounded button with a centred label. It sends its
// message when clicked (pressed and released over it) and on Space or Enter
// while it has the focus; the window's default button (MakeDefault) also
// takes Enter for the whole window and wears a dark ring.
#pragma once

#include "interface/Control.h"

class BButton : public BControl {
public:
    BButton(BRect frame, const char* name, const char* label, BMessage* message,
            uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
            uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BButton() override;

    // Makes this the window's default button (or stops being it).
    virtual void MakeDefault(bool isDefault);
    bool IsDefault() const { return fDefault; }

    // Wide enough for the label with a margin (at least 75), one line of the
    // font plus the bevel high; a default button adds its ring.
    void GetPreferredSize(float* width, float* height) override;
    void ResizeToPreferred() override;

    void AttachedToWindow() override;
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void MouseUp(BPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;

private:
    bool fDefault = false;
    bool fTracking = false;
};
