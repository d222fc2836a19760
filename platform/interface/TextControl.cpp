// BTextControl: the field's drawing, editing, selection, scrolling and the
// commit of an edit.
#include "interface/TextControl.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/Message.h"
#include "interface/ControlLook.h"
#include "interface/Window.h"
#include "server/Server.h"

using namespace control_look;

namespace {

// The clipboard is the display's (the X CLIPBOARD selection on x11, a
// process-wide text on the headless screen); the driver guards it.
void set_clipboard_text(const std::string& text) {
    server::Server::Get().CurrentDriver().SetClipboard(text);
}

std::string clipboard_text() {
    std::string text;
    server::Server::Get().CurrentDriver().GetClipboard(&text);
    return text;
}

constexpr float kFieldPadding = 3;  // bevel (2) and a pixel of air

// UTF-8 bytes after the first of a character have the form 10xxxxxx. In "é" (C3 A9), A9 & C0 is
// 80, a continuation, while C3 & C0 is C0, the start of a character.
bool is_continuation(char c) {
    return (uint8(c) & 0xc0) == 0x80;
}

}  // namespace

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
                           BMessage* message, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags), fText(text ? text : "") {
    if (label && *label) {
        fDivider = std::ceil(StringWidth(label) + 5);
    }
    // Caret and anchor are byte offsets into fText; when they are equal nothing is selected.
    fCaret = fAnchor = int32(fText.size());
    float height = 0;
    GetPreferredSize(nullptr, &height);
    // The height passed in the frame is replaced by the one the font needs; only the width is
    // kept.
    BView::ResizeTo(Frame().Width(), height);
}

BTextControl::~BTextControl() = default;

// ---- text and selection ------------------------------------------------

void BTextControl::SetText(const char* text) {
    fText = text ? text : "";
    fCaret = fAnchor = int32(fText.size());
    fScroll = 0;
    // A text set by the program does not count as an edit, so losing the focus afterwards does not
    // commit it.
    fChanged = false;
    CaretMoved();
}

void BTextControl::SetDivider(float xCoordinate) {
    fDivider = std::max(0.0f, xCoordinate);
    Invalidate();
}

// The start becomes the anchor and the end the caret, so a start greater than the end gives a
// selection with the caret at its left. Offsets outside the text are clamped: Select(0, 99) on a
// text of 5 bytes selects 0 to 5.
void BTextControl::Select(int32 start, int32 end) {
    int32 size = int32(fText.size());
    fAnchor = std::clamp(start, 0, size);
    fCaret = std::clamp(end, 0, size);
    CaretMoved();
}

void BTextControl::GetSelection(int32* start, int32* end) const {
    if (start) {
        *start = std::min(fCaret, fAnchor);
    }
    if (end) {
        *end = std::max(fCaret, fAnchor);
    }
}

void BTextControl::SetEnabled(bool enabled) {
    BControl::SetEnabled(enabled);
}

// Steps back one byte, then on over continuation bytes to the start of the character: in "aé" (61
// C3 A9), offset 3 goes to 2 and then to 1. At the start it stays at 0.
int32 BTextControl::PreviousCharacter(int32 offset) const {
    if (offset <= 0) {
        return 0;
    }
    --offset;
    while (offset > 0 && is_continuation(fText[size_t(offset)])) {
        --offset;
    }
    return offset;
}

// The mirror of PreviousCharacter: in "aé", offset 1 goes to 3. At the end it returns the size
// unchanged, which OffsetAt uses to recognise an empty text.
int32 BTextControl::NextCharacter(int32 offset) const {
    int32 size = int32(fText.size());
    if (offset >= size) {
        return size;
    }
    ++offset;
    while (offset < size && is_continuation(fText[size_t(offset)])) {
        ++offset;
    }
    return offset;
}

// Typing, pasting, cutting and deleting all come through here. With "hello" and bytes 1 to 4
// selected, "a" gives "hao" with the caret at 2. Replacing nothing with nothing returns early, so
// it does not mark the text as changed.
void BTextControl::ReplaceSelection(const std::string& with) {
    int32 start = std::min(fCaret, fAnchor);
    int32 end = std::max(fCaret, fAnchor);
    if (start == end && with.empty()) {
        return;
    }
    fText.replace(size_t(start), size_t(end - start), with);
    fCaret = fAnchor = start + int32(with.size());
    fChanged = true;
    CaretMoved();
}

void BTextControl::MoveCaret(int32 offset, bool extend) {
    fCaret = std::clamp(offset, 0, int32(fText.size()));
    // When extending, the anchor stays where it was and the selection runs from there to the new
    // caret.
    if (!extend) {
        fAnchor = fCaret;
    }
    CaretMoved();
}

// ---- geometry ----------------------------------------------------------

void BTextControl::GetPreferredSize(float* width, float* height) {
    if (width) {
        // At least 40 pixels are asked for the text, so an empty field still has room to type in.
        float text = std::max(StringWidth(fText.c_str()), 40.0f);
        *width = std::ceil(fDivider + text + 2 * kFieldPadding + 2);
    }
    if (height) {
        *height = line_height(this) + 2 * kFieldPadding + 1;
    }
}

BRect BTextControl::FieldFrame() const {
    BRect bounds = Bounds();
    // A divider beyond the right edge is held at that edge, so the field's left never passes its
    // right.
    bounds.left = std::min(fDivider, bounds.right);
    return bounds;
}

BRect BTextControl::TextFrame() const {
    return FieldFrame().InsetByCopy(kFieldPadding, 2);
}

// The x at which the text's first character starts, left of the field once the text is scrolled.
// Draw and OffsetAt both use it, so a click lands on the character seen there.
float BTextControl::TextOrigin() const {
    return TextFrame().left - fScroll;
}

int32 BTextControl::OffsetAt(float x) const {
    float origin = TextOrigin();
    int32 best = 0;
    for (int32 offset = 0;;) {
        int32 next = NextCharacter(offset);
        if (next == offset) {
            return offset;
        }
        float left = origin + StringWidth(fText.c_str(), offset);
        float right = origin + StringWidth(fText.c_str(), next);
        // The caret goes to the nearer side of a character. With characters 8 wide and the origin
        // at 0, x = 11 is left of the second one's middle (12) and gives offset 1, while x = 13
        // gives 2. An x before the text gives 0, one past it the size.
        if (x < (left + right) / 2) {
            return offset;
        }
        best = next;
        offset = next;
        if (offset >= int32(fText.size())) {
            return best;
        }
    }
}

void BTextControl::ScrollToCaret() {
    BRect text = TextFrame();
    float visible = std::max(1.0f, text.Width());
    float caret = StringWidth(fText.c_str(), fCaret);
    float total = StringWidth(fText.c_str());
    // Scrolls a little further than needed so that some text shows beyond the caret. With 90
    // visible, the caret at 100 and a text 200 wide, fScroll becomes 100 - 90 + 20 = 30.
    if (caret - fScroll > visible) {
        fScroll = caret - visible + std::min(visible / 3, 20.0f);
    } else if (caret < fScroll) {
        fScroll = std::max(0.0f, caret - std::min(visible / 3, 20.0f));
    }
    // Limits the scroll to the text's end plus a pixel: were that text only 100 wide, 30 would
    // drop to 11. It also pulls the text back to the right after a deletion has shortened it.
    fScroll = std::clamp(fScroll, 0.0f, std::max(0.0f, total - visible + 1));
    fScroll = std::round(fScroll);
}

// ---- drawing -----------------------------------------------------------

void BTextControl::Draw(BRect) {
    bool enabled = IsEnabled();
    BRect field = FieldFrame();
    if (fDivider > 0 && *Label()) {
        SetHighColor(text(enabled));
        draw_centered_line(this, Label(), 0, Bounds());
    }
    BRect inside = sunken_bevel(this, field, enabled);
    if (ShowsFocus()) {
        SetHighColor(navigation());
        StrokeRect(field.InsetByCopy(1, 1));
    }
    SetHighColor(enabled ? make_color(255, 255, 255) : tint(panel(), 0.3f));
    FillRect(inside);

    // Text, selection and caret, kept inside the field by a child-free clip:
    // everything is drawn within `inside`, so the bevel is never touched.
    BRect clip = inside;
    float origin = TextOrigin();
    float baseline = centered_baseline(this, field);
    int32 start = std::min(fCaret, fAnchor);
    int32 end = std::max(fCaret, fAnchor);
    bool focused = ShowsFocus();
    if (focused && start != end) {
        // The - 1 ends the highlight on the last pixel before the next character, since a
        // rectangle includes its right edge.
        BRect selection(origin + StringWidth(fText.c_str(), start), clip.top + 1,
                        origin + StringWidth(fText.c_str(), end) - 1, clip.bottom - 1);
        selection = selection & clip;
        // The intersection is not valid when the selection is scrolled wholly out of the field.
        if (selection.IsValid()) {
            SetHighColor(ui_color(B_CONTROL_HIGHLIGHT_COLOR));
            FillRect(selection);
        }
    }
    // Draw only the characters that fall inside the field.
    SetHighColor(text(enabled));
    int32 first = 0;
    while (first < int32(fText.size()) &&
           origin + StringWidth(fText.c_str(), NextCharacter(first)) < clip.left) {
        first = NextCharacter(first);
    }
    // Goes on up to the first character whose right edge would pass the field, so one that fits
    // only in part at the right is left out.
    int32 last = first;
    while (last < int32(fText.size()) &&
           origin + StringWidth(fText.c_str(), NextCharacter(last)) <= clip.right + 1) {
        last = NextCharacter(last);
    }
    if (last > first) {
        DrawString(fText.c_str() + first, last - first,
                   BPoint(origin + StringWidth(fText.c_str(), first), baseline));
    }
    if (focused && enabled && start == end && fCaretLit) {
        float x = std::round(origin + StringWidth(fText.c_str(), fCaret));
        if (x >= clip.left && x <= clip.right) {
            SetHighColor(make_color(0, 0, 0));
            StrokeLine(BPoint(x, clip.top + 1), BPoint(x, clip.bottom - 1));
        }
    }
}

// ---- input -------------------------------------------------------------

void BTextControl::MouseDown(BPoint where) {
    if (!IsEnabled()) {
        return;
    }
    // Taking the focus selects the whole text, so it has to happen before the caret is placed; a
    // plain click then replaces that selection.
    if (!IsFocus()) {
        MakeFocus(true);
    }
    int32 modifiers = 0;
    int32 clicks = 1;
    // The modifiers and the click count come from the window's current message; without one, the
    // event counts as a single click with no modifiers.
    if (BMessage* message = Window() ? Window()->CurrentMessage() : nullptr) {
        message->FindInt32("modifiers", &modifiers);
        message->FindInt32("clicks", &clicks);
    }
    if (clicks >= 2) {
        Select(0, int32(fText.size()));
        // Returns without setting fSelecting, so moving the mouse after a double click does not
        // shrink the selection.
        return;
    }
    MoveCaret(OffsetAt(where.x), (modifiers & B_SHIFT_KEY) != 0);
    fSelecting = true;
    // Pointer events keep coming while the button is down, even from outside the view, so a drag
    // can go past the field's edge and its release is still seen.
    SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS | B_NO_POINTER_HISTORY);
}

void BTextControl::MouseMoved(BPoint where, uint32, const BMessage*) {
    if (fSelecting) {
        // The anchor stays at the point of the click. A pointer beyond the field picks an offset
        // out of sight, and CaretMoved then scrolls to it.
        MoveCaret(OffsetAt(where.x), true);
    }
}

void BTextControl::MouseUp(BPoint) {
    fSelecting = false;
}

void BTextControl::KeyDown(const char* bytes, int32 numBytes) {
    if (!IsEnabled() || numBytes <= 0) {
        BControl::KeyDown(bytes, numBytes);
        return;
    }
    int32 modifiers = 0;
    if (BMessage* message = Window() ? Window()->CurrentMessage() : nullptr) {
        message->FindInt32("modifiers", &modifiers);
    }
    bool shift = (modifiers & B_SHIFT_KEY) != 0;
    int32 start = std::min(fCaret, fAnchor);
    int32 end = std::max(fCaret, fAnchor);
    // Both cases of each letter are accepted, so the shortcuts also work with Shift or Caps Lock.
    // They are used up here even with nothing selected, so the letter is not typed.
    if (modifiers & B_COMMAND_KEY) {
        switch (bytes[0]) {
            case 'c':
            case 'C':
                if (start != end) {
                    set_clipboard_text(fText.substr(size_t(start), size_t(end - start)));
                }
                return;
            case 'x':
            case 'X':
                if (start != end) {
                    set_clipboard_text(fText.substr(size_t(start), size_t(end - start)));
                    ReplaceSelection("");
                }
                return;
            case 'v':
            case 'V': {
                // Without a line break find_first_of gives npos and the whole text is kept;
                // "one\ntwo" is pasted as "one".
                std::string pasted = clipboard_text();
                // One line: a pasted line break ends the text.
                pasted = pasted.substr(0, pasted.find_first_of("\r\n"));
                ReplaceSelection(pasted);
                return;
            }
            case 'a':
            case 'A':
                Select(0, int32(fText.size()));
                return;
            default:
                BControl::KeyDown(bytes, numBytes);
                return;
        }
    }
    if (numBytes == 1) {
        switch (bytes[0]) {
            case B_ENTER:
                // Enter commits even an unchanged text. Commit clears fChanged, so leaving the
                // field afterwards does not send it again.
                Commit();
                Select(0, int32(fText.size()));
                return;
            case B_TAB:
            case B_ESCAPE:
                BControl::KeyDown(bytes, numBytes);
                return;
            case B_LEFT_ARROW:
                // Without Shift, an arrow first collapses a selection to the end it points to:
                // with 1 to 4 selected, Left goes to 1 and Right to 4. With Shift, the caret moves
                // by one character and the anchor stays.
                MoveCaret(!shift && start != end ? start : PreviousCharacter(fCaret), shift);
                return;
            case B_RIGHT_ARROW:
                MoveCaret(!shift && start != end ? end : NextCharacter(fCaret), shift);
                return;
            case B_HOME:
            case B_UP_ARROW:
                MoveCaret(0, shift);
                return;
            case B_END:
            case B_DOWN_ARROW:
                MoveCaret(int32(fText.size()), shift);
                return;
            case B_BACKSPACE:
                if (start == end) {
                    // With nothing selected, the character before the caret becomes the selection
                    // and is then erased, so all bytes of a character go together. At the start of
                    // the text the selection stays empty and nothing changes.
                    fAnchor = PreviousCharacter(fCaret);
                }
                ReplaceSelection("");
                return;
            case B_DELETE:
                if (start == end) {
                    fAnchor = NextCharacter(fCaret);
                }
                ReplaceSelection("");
                return;
            default:
                break;
        }
        // Other control bytes are passed on rather than inserted. A character of several bytes
        // skips this block and goes in whole below.
        if (uint8(bytes[0]) < 0x20) {
            BControl::KeyDown(bytes, numBytes);
            return;
        }
    }
    ReplaceSelection(std::string(bytes, size_t(numBytes)));
}

void BTextControl::Commit() {
    // Cleared before Invoke, so that a loss of focus set off by the invocation does not commit the
    // same edit twice.
    fChanged = false;
    Invoke();
}

void BTextControl::MakeFocus(bool focus) {
    BControl::MakeFocus(focus);
    // What counts is the focus after the base class has run, compared with the last known state. A
    // repeated MakeFocus(true) therefore neither reselects the text nor moves the caret.
    bool now = IsFocus();
    if (now && !fHasFocus) {
        TakeFocus(true);
        Select(0, int32(fText.size()));
    } else if (!now && fHasFocus) {
        TakeFocus(false);
        if (fChanged) {
            Commit();
        }
        // Only this branch needs it: on gaining the focus, Select already redraws through
        // CaretMoved.
        Invalidate();
    }
}

// Pulses reach the field only while it has the focus: an unfocused field
// costs its window no wake-ups.
void BTextControl::TakeFocus(bool focus) {
    fHasFocus = focus;
    if (!focus) {
        fSelecting = false;
    }
    const uint32 flags = Flags();
    if (focus && !(flags & B_PULSE_NEEDED)) {
        // Remembers that the flag was added here. If the view already had B_PULSE_NEEDED,
        // fOwnPulses stays false and the flag is left in place when the focus goes.
        fOwnPulses = true;
        SetFlags(flags | B_PULSE_NEEDED);
    } else if (!focus && fOwnPulses) {
        fOwnPulses = false;
        SetFlags(flags & ~uint32(B_PULSE_NEEDED));
    }
}

// After any change of the text or the selection: the caret in view, lit,
// and the field redrawn.
void BTextControl::CaretMoved() {
    ScrollToCaret();
    ShowCaret();
    Invalidate();
}

void BTextControl::ShowCaret() {
    fCaretLit = true;
    // The next pulse is spent on clearing this mark, so the caret stays lit for at least one whole
    // pulse interval after a move and does not vanish while typing.
    fCaretHeld = true;
}

void BTextControl::WindowActivated(bool active) {
    if (active) {
        ShowCaret();
    }
    BControl::WindowActivated(active);
}

// On the window's thread. Only a bare caret blinks; a selection stays as it is.
void BTextControl::Pulse() {
    if (fCaretHeld) {
        fCaretHeld = false;
        return;
    }
    if (!ShowsFocus() || !IsEnabled() || fCaret != fAnchor) {
        // Left lit, so the caret is visible at once when it is drawn again after the selection
        // collapses or the focus returns.
        fCaretLit = true;
        return;
    }
    fCaretLit = !fCaretLit;
    Invalidate(TextFrame());
}

// Taking a focused field out of its window (a tab view switching tabs, say)
// moves the focus away from it as surely as a click elsewhere, so a changed
// text is committed: otherwise the edit would stay in the field unsent.
void BTextControl::DetachedFromWindow() {
    if (fHasFocus && fChanged) {
        Commit();
    }
    // Clears fHasFocus too, so a MakeFocus(false) that comes later sees no change and does not
    // commit, and taking the focus again counts as new.
    TakeFocus(false);
    BControl::DetachedFromWindow();
}
