// BTextControl: an optional label and a single-line text field. The field
// edits in place: a caret, selection by mouse and Shift+arrows, Home/End,
// Backspace/Delete, the clipboard (Command+C/X/V, Command+A selects all), and
// text wider than the field scrolls so the caret stays in view. The caret
// blinks at the window's pulse rate while the field has the focus in the
// active window, and stays lit for a whole period after every edit or move.
//
// Messages: sent when the user commits an edit: Enter, or the focus moving
// away after the text changed (taking the focused field out of its window
// counts); not on every key. SetText sends nothing. Enter reaches a focused
// field even in a window with a default button.
// The constructor sets the frame's height to what the font needs.
#pragma once

#include <string>

#include "interface/Control.h"

class BTextControl : public BControl {
public:
    BTextControl(BRect frame, const char* name, const char* label, const char* text,
                 BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                 uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BTextControl() override;

    void SetText(const char* text);
    const char* Text() const { return fText.c_str(); }

    // The field starts at the divider (the label's width plus a gap).
    void SetDivider(float xCoordinate);
    float Divider() const { return fDivider; }

    // Selection in bytes of the text; start == end is the caret.
    void Select(int32 start, int32 end);
    void GetSelection(int32* start, int32* end) const;

    void SetEnabled(bool enabled) override;
    void GetPreferredSize(float* width, float* height) override;

    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void MouseUp(BPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MakeFocus(bool focus = true) override;
    void WindowActivated(bool active) override;
    void Pulse() override;
    void DetachedFromWindow() override;

private:
    BRect FieldFrame() const;
    BRect TextFrame() const;   // inside the field's bevel
    float TextOrigin() const;  // x of the first byte, after scrolling
    int32 OffsetAt(float x) const;
    int32 PreviousCharacter(int32 offset) const;
    int32 NextCharacter(int32 offset) const;
    void ReplaceSelection(const std::string& with);
    void MoveCaret(int32 offset, bool extend);
    void ScrollToCaret();
    void CaretMoved();
    void ShowCaret();  // lit now and through the next pulse
    void Commit();
    void TakeFocus(bool focus);

    std::string fText;
    float fDivider = 0;
    int32 fCaret = 0;
    int32 fAnchor = 0;        // the other end of the selection
    float fScroll = 0;        // pixels of text hidden at the left
    bool fChanged = false;    // edited since the last commit or SetText
    bool fHasFocus = false;   // this control is the window's focus
    bool fSelecting = false;  // the mouse drags a selection
    bool fCaretLit = true;    // in the blink's lit phase
    bool fCaretHeld = false;  // the next pulse keeps it lit
    bool fOwnPulses = false;  // B_PULSE_NEEDED was added for the blink
};
