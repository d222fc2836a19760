// MarkedControl: what a check box and a radio button share. A small mark
// (the box, the round button) and the label after it, one line of the font
// high; a press shows the mark pressed, and a click released over the
// control, or Space while it has the focus, acts on it (Act). A disabled one
// draws greyed and ignores both.
//
// Threads: like every view, used with the window locked; the hooks run on
// the window's thread.
#pragma once

#include "interface/Control.h"

class MarkedControl : public BControl {
public:
    MarkedControl(BRect frame, const char* name, const char* label, BMessage* message,
                  uint32 resizingMode, uint32 flags);
    ~MarkedControl() override;

    // The mark, the gap and the label, one line of the font high.
    void GetPreferredSize(float* width, float* height) override;

    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void MouseUp(BPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;

protected:
    // Draws the mark into its square frame (kMarkSize + 1 pixels across);
    // pressed while the button is held over the control.
    virtual void DrawMark(BRect mark, bool pressed) = 0;
    // The user's click or Space: what the control does with it.
    virtual void Act() = 0;

    static constexpr float kMarkSize = 12;

private:
    BRect MarkFrame() const;

    bool fTracking = false;
    bool fPressedInside = false;
};
