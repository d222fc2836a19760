// Keyboard translation for the x11 driver: X modifier state to the kit's
// modifier bits (Ctrl is the Command key), and a key event to the bytes,
// key code and raw character that B_KEY_DOWN carries. Display thread only.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "support/SupportDefs.h"

namespace server::x11 {

uint32 kit_modifiers(unsigned int state);

// The kit's byte for a special key (B_ENTER, B_LEFT_ARROW...), 0 for others.
uint8 special_key_byte(KeySym keysym);

bool is_modifier_key(KeySym keysym);

struct KeyText {
    std::string bytes;  // UTF-8; the unmodified character when Command is held
    int32 rawChar = 0;  // the character with no modifiers at all
    KeySym keysym = NoSymbol;
};

// Translates a KeyPress or KeyRelease. An input context, when there is one,
// gives text through the input method (presses only); without one the
// keyboard layout's Latin-1 text is converted to UTF-8.
KeyText translate_key(XKeyEvent* event, XIC inputContext);

}  // namespace server::x11
