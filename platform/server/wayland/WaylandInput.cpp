// The wayland driver's input on the display thread: the seat's pointer and
// keyboard turned into the core's DisplayEvents. Pointer positions are the
// surface's own, made screen points through the window's origin; keys go
// through the keyboard's xkbcommon keymap (keysyms are X's, so the kit's
// codes for special keys are the x11 driver's table). No driver lock is held
// while the core is called.
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>
#include <wayland-cursor.h>

#include <cstring>

#include "interface/InterfaceDefs.h"
#include "relative-pointer-unstable-v1-client.h"
#include "server/Decoration.h"
#include "server/wayland/WaylandWindow.h"
#include "xdg-shell-client.h"
#include "server/x11/X11Keys.h"

namespace server::wayland {

namespace {

WaylandDriver* driver_of(void* data) {
    return static_cast<WaylandDriver*>(data);
}

// A wheel notch is 10 units of axis motion where the compositor gives no
// discrete steps (libinput's figure for a mouse wheel).
constexpr double kAxisPerNotch = 10.0;

void on_capabilities(void* data, wl_seat*, uint32_t capabilities) {
    driver_of(data)->OnSeatCapabilities(capabilities);
}
void on_seat_name(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {on_capabilities, on_seat_name};

void on_pointer_enter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x,
                      wl_fixed_t y) {
    driver_of(data)->OnPointerEnter(serial, surface, wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void on_pointer_leave(void* data, wl_pointer*, uint32_t, wl_surface* surface) {
    driver_of(data)->OnPointerLeave(surface);
}
void on_pointer_motion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    driver_of(data)->OnPointerMotion(wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void on_pointer_button(void* data, wl_pointer*, uint32_t serial, uint32_t, uint32_t button,
                       uint32_t state) {
    driver_of(data)->OnPointerButton(serial, button, state == WL_POINTER_BUTTON_STATE_PRESSED);
}
void on_pointer_axis(void* data, wl_pointer*, uint32_t, uint32_t axis, wl_fixed_t value) {
    driver_of(data)->OnPointerAxis(axis, wl_fixed_to_double(value));
}
void on_pointer_frame(void*, wl_pointer*) {}
void on_pointer_axis_source(void*, wl_pointer*, uint32_t) {}
void on_pointer_axis_stop(void*, wl_pointer*, uint32_t, uint32_t) {}
void on_pointer_axis_discrete(void* data, wl_pointer*, uint32_t axis, int32_t discrete) {
    driver_of(data)->OnPointerDiscrete(axis, discrete);
}
const wl_pointer_listener kPointerListener = {
    on_pointer_enter,         on_pointer_leave, on_pointer_motion,      on_pointer_button,
    on_pointer_axis,          on_pointer_frame, on_pointer_axis_source, on_pointer_axis_stop,
    on_pointer_axis_discrete, nullptr};  // axis_value120: version 8, not bound

void on_keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        driver_of(data)->OnKeymap(fd, size);
    }
    close(fd);
}
void on_keyboard_enter(void* data, wl_keyboard*, uint32_t serial, wl_surface* surface, wl_array*) {
    driver_of(data)->OnKeyboardEnter(serial, surface);
}
void on_keyboard_leave(void* data, wl_keyboard*, uint32_t, wl_surface* surface) {
    driver_of(data)->OnKeyboardLeave(surface);
}
void on_key(void* data, wl_keyboard*, uint32_t serial, uint32_t, uint32_t key, uint32_t state) {
    driver_of(data)->OnKey(serial, key, state == WL_KEYBOARD_KEY_STATE_PRESSED);
}
void on_modifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                  uint32_t locked, uint32_t group) {
    driver_of(data)->OnModifiers(depressed, latched, locked, group);
}
void on_repeat_info(void* data, wl_keyboard*, int32_t rate, int32_t delay) {
    driver_of(data)->OnRepeatInfo(rate, delay);
}
const wl_keyboard_listener kKeyboardListener = {on_keymap, on_keyboard_enter, on_keyboard_leave,
                                                on_key,    on_modifiers,      on_repeat_info};

void on_relative_motion(void* data, zwp_relative_pointer_v1*, uint32_t, uint32_t, wl_fixed_t dx,
                        wl_fixed_t dy, wl_fixed_t, wl_fixed_t) {
    driver_of(data)->OnRelativeMotion(wl_fixed_to_double(dx), wl_fixed_to_double(dy));
}
const zwp_relative_pointer_v1_listener kRelativeListener = {on_relative_motion};

uint32 button_bit(uint32 button) {
    switch (button) {
        case BTN_LEFT:
            return B_PRIMARY_MOUSE_BUTTON;
        case BTN_RIGHT:
            return B_SECONDARY_MOUSE_BUTTON;
        case BTN_MIDDLE:
            return B_TERTIARY_MOUSE_BUTTON;
        default:
            return 0;
    }
}

void append_utf8(std::string& out, uint32 code) {
    char buffer[8];
    const int length = xkb_keysym_to_utf8(code, buffer, sizeof(buffer));
    if (length > 1) {
        out.append(buffer, size_t(length - 1));  // without its terminating zero
    }
}

}  // namespace

void WaylandDriver::WatchSeat() {
    wl_seat_add_listener(fSeat, &kSeatListener, this);
}

void WaylandDriver::OnSeatCapabilities(uint32 capabilities) {
    const bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    const bool keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    if (pointer && !fPointer) {
        fPointer = wl_seat_get_pointer(fSeat);
        wl_pointer_add_listener(fPointer, &kPointerListener, this);
        if (fRelativePointers) {
            fRelativePointer =
                zwp_relative_pointer_manager_v1_get_relative_pointer(fRelativePointers, fPointer);
            zwp_relative_pointer_v1_add_listener(fRelativePointer, &kRelativeListener, this);
        }
    } else if (!pointer && fPointer) {
        if (fRelativePointer) {
            zwp_relative_pointer_v1_destroy(fRelativePointer);
            fRelativePointer = nullptr;
        }
        wl_pointer_release(fPointer);
        fPointer = nullptr;
    }
    if (keyboard && !fKeyboard) {
        fKeyboard = wl_seat_get_keyboard(fSeat);
        wl_keyboard_add_listener(fKeyboard, &kKeyboardListener, this);
    } else if (!keyboard && fKeyboard) {
        wl_keyboard_release(fKeyboard);
        fKeyboard = nullptr;
    }
}

// ---- the pointer ---------------------------------------------------------------

void WaylandDriver::OnPointerEnter(uint32 serial, wl_surface* surface, double x, double y) {
    Window* window = FindSurface(surface);
    fPointerWindow = window ? window->id : -1;
    if (fCursorTheme && fCursorSurface) {
        wl_cursor* cursor = wl_cursor_theme_get_cursor(fCursorTheme, "left_ptr");
        if (!cursor) {
            cursor = wl_cursor_theme_get_cursor(fCursorTheme, "default");
        }
        if (cursor && cursor->image_count > 0) {
            wl_cursor_image* image = cursor->images[0];
            wl_surface_attach(fCursorSurface, wl_cursor_image_get_buffer(image), 0, 0);
            wl_surface_damage(fCursorSurface, 0, 0, int32_t(image->width), int32_t(image->height));
            wl_surface_commit(fCursorSurface);
            wl_pointer_set_cursor(fPointer, serial, fCursorSurface, int32_t(image->hotspot_x),
                                  int32_t(image->hotspot_y));
        }
    }
    if (window) {
        fPointerAt = ScreenPoint(*window, x, y);
        ReportPointer();
    }
    if (fCompositorMove >= 0) {
        EndCompositorMove();  // back from the compositor's grab
    }
}

// The compositor takes the pointer away for its own move of a window (and
// keeps the button's release): the press is over for the core.
void WaylandDriver::OnPointerLeave(wl_surface* surface) {
    Window* window = FindSurface(surface);
    if (window && window->id == fPointerWindow) {
        fPointerWindow = -1;
    }
    if (fCompositorMove >= 0) {
        EndCompositorMove();
    }
}

void WaylandDriver::EndCompositorMove() {
    const int32 moved = fCompositorMove;
    fCompositorMove = -1;
    fPressWindow = -1;
    fButtons &= ~B_PRIMARY_MOUSE_BUTTON;
    fEvents->PointerButtons(fPointerAt, fButtons, moved);
}

void WaylandDriver::OnPointerMotion(double x, double y) {
    // While a button is down, the surface it went down on keeps the motion,
    // wherever the pointer is.
    Window* window = Find(fPointerWindow);
    if (!window) {
        return;
    }
    if (fDragging) {
        if (fRelativePointer) {
            return;  // the relative motion tells
        }
        fPointerAt = fPressOrigin + BPoint(float(x * fScreenScale), float(y * fScreenScale));
    } else {
        fPointerAt = ScreenPoint(*window, x, y);
    }
    ReportPointer();
}

void WaylandDriver::OnRelativeMotion(double dx, double dy) {
    if (!fDragging || fPointerWindow < 0) {
        return;
    }
    fPointerAt += BPoint(float(dx * fScreenScale), float(dy * fScreenScale));
    ReportPointer();
}

void WaylandDriver::ReportPointer() {
    fEvents->PointerMoved(fPointerAt, fButtons, fPointerWindow);
}

void WaylandDriver::OnPointerButton(uint32 serial, uint32 button, bool pressed) {
    const uint32 bit = button_bit(button);
    if (!bit || fPointerWindow < 0) {
        return;
    }
    fLastSerial = serial;
    fLastInput = fPointerWindow;
    if (OnDecoration(serial, bit, pressed)) {
        return;
    }
    if (bit == B_PRIMARY_MOUSE_BUTTON) {
        fPressSerial = pressed ? serial : 0;
        fPressWindow = pressed ? fPointerWindow : -1;
    }
    fButtons = pressed ? fButtons | bit : fButtons & ~bit;
    if (fButtons == 0) {
        fDragging = false;
    }
    fEvents->PointerButtons(fPointerAt, fButtons, fPointerWindow);
}

// A press on a decoration of our own, which the core never sees: the close
// box closes the window, the rest of the tab and the frame move it (the
// compositor's move, from this press).
bool WaylandDriver::OnDecoration(uint32 serial, uint32 bit, bool pressed) {
    Window* window = Find(fPointerWindow);
    if (!window || !window->decorated || !window->toplevel || fButtons != 0 ||
        window->description.ScreenFrame().Contains(fPointerAt)) {
        return false;
    }
    if (!pressed || bit != B_PRIMARY_MOUSE_BUTTON) {
        return true;
    }
    WindowDescription shown = window->description;
    shown.frame.OffsetTo(window->origin);
    if (decoration_close_box(shown).Contains(fPointerAt)) {
        fEvents->WindowCloseRequested(window->id);
    } else if (fSeat) {
        xdg_toplevel_move(window->toplevel, fSeat, serial);
    }
    return true;
}

void WaylandDriver::OnPointerAxis(uint32 axis, double value) {
    if (fPointerWindow < 0 || fSeatDiscrete) {
        return;
    }
    const float notches = float(value / kAxisPerNotch);
    if (axis == WL_POINTER_AXIS_VERTICAL_SCROLL) {
        fEvents->PointerWheel(fPointerAt, 0, notches, fPointerWindow);
    } else {
        fEvents->PointerWheel(fPointerAt, notches, 0, fPointerWindow);
    }
}

// A mouse wheel's own steps, where the compositor gives them; the axis
// motion beside them is then not counted again.
void WaylandDriver::OnPointerDiscrete(uint32 axis, int32 notches) {
    fSeatDiscrete = true;
    if (fPointerWindow < 0) {
        return;
    }
    if (axis == WL_POINTER_AXIS_VERTICAL_SCROLL) {
        fEvents->PointerWheel(fPointerAt, 0, float(notches), fPointerWindow);
    } else {
        fEvents->PointerWheel(fPointerAt, float(notches), 0, fPointerWindow);
    }
}

// ---- the keyboard --------------------------------------------------------------

void WaylandDriver::OnKeymap(int fd, uint32 size) {
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
        return;
    }
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(
        fXkb, static_cast<const char*>(map), strnlen(static_cast<const char*>(map), size),
        XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(map, size);
    if (!keymap) {
        return;
    }
    if (fKeyState) {
        xkb_state_unref(fKeyState);
    }
    if (fKeymap) {
        xkb_keymap_unref(fKeymap);
    }
    fKeymap = keymap;
    fKeyState = xkb_state_new(keymap);
}

void WaylandDriver::OnKeyboardEnter(uint32 serial, wl_surface* surface) {
    if (Window* left = Find(fKeyboardWindow)) {
        left->redraw = left->decorated;  // its tab goes grey
    }
    Window* window = FindSurface(surface);
    if (window) {
        window->redraw = window->decorated;  // its tab goes yellow
    }
    fKeyboardWindow = window ? window->id : -1;
    fLastSerial = serial;
    if (window && !window->description.popup) {
        fEvents->WindowActivated(window->id);
    }
}

// An open menu's grab sees the focus go (popup_done closes it), and the
// keyboard moves to the menu and back while it is open: a leave itself
// closes nothing.
void WaylandDriver::OnKeyboardLeave(wl_surface*) {
    if (Window* left = Find(fKeyboardWindow)) {
        left->redraw = left->decorated;
    }
    fKeyboardWindow = -1;
    fHeld = HeldKey{};
}

void WaylandDriver::OnRepeatInfo(int32 rate, int32 delay) {
    fRepeats = rate > 0;
    if (rate > 0) {
        fRepeatInterval = std::chrono::milliseconds(std::max(1, 1000 / rate));
        fRepeatDelay = std::chrono::milliseconds(std::max(0, delay));
    }
}

int WaylandDriver::RepeatTimeout() const {
    if (fHeld.window < 0) {
        return -1;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
        fNextRepeat - std::chrono::steady_clock::now());
    return int(std::max<long>(0, long(wait.count())));
}

void WaylandDriver::RunRepeat() {
    if (fHeld.window < 0 || std::chrono::steady_clock::now() < fNextRepeat) {
        return;
    }
    fNextRepeat += fRepeatInterval;
    fEvents->Key(true, fHeld.bytes.c_str(), int32(fHeld.key), fHeld.rawChar, fModifiers,
                 fHeld.window);
}

void WaylandDriver::OnModifiers(uint32 depressed, uint32 latched, uint32 locked, uint32 group) {
    if (!fKeyState) {
        return;
    }
    xkb_state_update_mask(fKeyState, depressed, latched, locked, 0, 0, group);
    uint32 modifiers = 0;
    auto active = [&](const char* name) {
        return xkb_state_mod_name_is_active(fKeyState, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    if (active(XKB_MOD_NAME_SHIFT)) {
        modifiers |= B_SHIFT_KEY;
    }
    if (active(XKB_MOD_NAME_CTRL)) {
        modifiers |= B_COMMAND_KEY;
    }
    if (active(XKB_MOD_NAME_ALT)) {
        modifiers |= B_OPTION_KEY;
    }
    if (active(XKB_MOD_NAME_CAPS)) {
        modifiers |= B_CAPS_LOCK;
    }
    fModifiers = modifiers;
    fEvents->ModifiersChanged(modifiers);
}

// Evdev codes are the keymap's less 8. The text is the keymap's for the
// state, except with Command (Ctrl) held: then the key's own character, so
// that Ctrl+P reads as "p".
void WaylandDriver::OnKey(uint32 serial, uint32 key, bool pressed) {
    if (!fKeyState || fKeyboardWindow < 0) {
        return;
    }
    fLastSerial = serial;
    fLastInput = fKeyboardWindow;
    const xkb_keycode_t code = key + 8;
    const xkb_keysym_t keysym = xkb_state_key_get_one_sym(fKeyState, code);
    if (x11::is_modifier_key(KeySym(keysym))) {
        return;  // the modifiers event tells
    }
    const xkb_layout_index_t layout = xkb_state_key_get_layout(fKeyState, code);
    const xkb_keysym_t* plain = nullptr;
    const int plainCount = xkb_keymap_key_get_syms_by_level(fKeymap, code, layout, 0, &plain);
    std::string raw;
    if (plainCount > 0) {
        append_utf8(raw, plain[0]);
    }
    std::string bytes;
    if (fModifiers & B_COMMAND_KEY) {
        append_utf8(bytes, keysym);
    } else {
        char buffer[64];
        const int length = xkb_state_key_get_utf8(fKeyState, code, buffer, sizeof(buffer));
        if (length > 0) {
            bytes.assign(buffer, size_t(length));
        }
    }
    int32 rawChar = raw.empty() ? 0 : int32(uint8(raw[0]));
    if (uint8 special = x11::special_key_byte(KeySym(keysym))) {
        bytes.assign(1, char(special));
        rawChar = special;
    }
    if (bytes.empty()) {
        return;  // a dead key, or one the kit has no code for
    }
    if (pressed && fRepeats && xkb_keymap_key_repeats(fKeymap, code)) {
        fHeld = HeldKey{fKeyboardWindow, key, bytes, rawChar};
        fNextRepeat = std::chrono::steady_clock::now() + fRepeatDelay;
    } else if (!pressed && fHeld.key == key) {
        fHeld = HeldKey{};
    }
    fEvents->Key(pressed, bytes.c_str(), int32(key), rawChar, fModifiers, fKeyboardWindow);
}

}  // namespace server::wayland
