/*
 * Turns X key events into the kit's modifier bits, text bytes and raw character. translate_key
 * looks a key up twice: once with an empty state for the raw character, then through one of three
 * routes for the text and keysym. special_key_byte has the last word, replacing both results for
 * keys it knows. The functions keep no state between calls.
 */
#include "server/x11/X11Keys.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "interface/InterfaceDefs.h"

namespace server::x11 {

// The tests are independent, so bits combine: ShiftMask with ControlMask gives B_SHIFT_KEY |
// B_COMMAND_KEY. State bits not tested here, such as mouse buttons, are dropped.
uint32 kit_modifiers(unsigned int state) {
    uint32 modifiers = 0;
    if (state & ShiftMask) {
        modifiers |= B_SHIFT_KEY;
    }
    if (state & ControlMask) {
        modifiers |= B_COMMAND_KEY;
    }
    if (state & Mod1Mask) {
        modifiers |= B_OPTION_KEY;
    }
    if (state & LockMask) {
        modifiers |= B_CAPS_LOCK;
    }
    return modifiers;
}

// Keypad keysyms fold into the main keys. Digits such as XK_KP_4, given while Num Lock is on, are
// not listed and so stay text.
uint8 special_key_byte(KeySym keysym) {
    switch (keysym) {
        case XK_Return:
        case XK_KP_Enter:
            return B_ENTER;
        case XK_Tab:
        case XK_ISO_Left_Tab:
            return B_TAB;
        case XK_Escape:
            return B_ESCAPE;
        case XK_BackSpace:
            return B_BACKSPACE;
        case XK_Delete:
        case XK_KP_Delete:
            return B_DELETE;
        case XK_Left:
        case XK_KP_Left:
            return B_LEFT_ARROW;
        case XK_Right:
        case XK_KP_Right:
            return B_RIGHT_ARROW;
        case XK_Up:
        case XK_KP_Up:
            return B_UP_ARROW;
        case XK_Down:
        case XK_KP_Down:
            return B_DOWN_ARROW;
        case XK_Home:
        case XK_KP_Home:
            return B_HOME;
        case XK_End:
        case XK_KP_End:
            return B_END;
        case XK_Prior:
        case XK_KP_Prior:
            return B_PAGE_UP;
        case XK_Next:
        case XK_KP_Next:
            return B_PAGE_DOWN;
        case XK_Insert:
        case XK_KP_Insert:
            return B_INSERT;
        default:
            return 0;
    }
}

bool is_modifier_key(KeySym keysym) {
    return IsModifierKey(keysym) || keysym == XK_Caps_Lock;
}

namespace {

// Handles codes below 0x10000, three bytes at most. For example 0xe9 becomes 0xc3 0xa9.
void append_utf8(std::string& out, uint32 code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xc0 | (code >> 6));
        out += char(0x80 | (code & 0x3f));
    } else {
        out += char(0xe0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    }
}

// The layout's Latin-1 text for the event with the given state.
std::string latin1_text(XKeyEvent* event, unsigned int state, KeySym* keysym) {
    // Changing a copy keeps the caller's state intact, which translate_key still reads after its
    // first lookup.
    XKeyEvent copy = *event;
    copy.state = state;
    char buffer[32];
    int length = XLookupString(&copy, buffer, sizeof(buffer), keysym, nullptr);
    std::string text;
    for (int i = 0; i < length; ++i) {
        // Without the cast, a signed char 0xe9 would widen to 0xffffffe9 and take the three-byte
        // branch.
        append_utf8(text, uint8(buffer[i]));
    }
    return text;
}

}  // namespace

KeyText translate_key(XKeyEvent* event, XIC inputContext) {
    KeyText result;
    KeySym plain = NoSymbol;
    std::string raw = latin1_text(event, 0, &plain);
    result.rawChar = raw.empty() ? 0 : int32(uint8(raw[0]));

    KeySym keysym = NoSymbol;
    // Only ControlMask is cleared, so Ctrl+Shift+C still gives "C".
    if (event->state & ControlMask) {
        // Command keys carry the character the key gives without Ctrl, so
        // that Ctrl+C reads as "c" and not as a control character.
        result.bytes = latin1_text(event, event->state & ~ControlMask, &keysym);
    } else if (inputContext && event->type == KeyPress) {
        char buffer[64];
        Status status = 0;
        int length =
            Xutf8LookupString(inputContext, event, buffer, sizeof(buffer) - 1, &keysym, &status);
        // On XBufferOverflow the length is the size needed, not what was written, so the buffer is
        // read only for these two statuses.
        if (status == XLookupChars || status == XLookupBoth) {
            result.bytes.assign(buffer, size_t(length));
        }
        // Other statuses leave keysym unset, so it comes from the key's unshifted column.
        if (status != XLookupKeySym && status != XLookupBoth) {
            keysym = XLookupKeysym(event, 0);
        }
    } else {
        result.bytes = latin1_text(event, event->state, &keysym);
    }
    result.keysym = keysym;
    // Arrow keys have no Latin-1 text, so without this step their bytes would be empty.
    if (uint8 special = special_key_byte(keysym)) {
        result.bytes.assign(1, char(special));
        result.rawChar = special;
    }
    return result;
}

}  // namespace server::x11
