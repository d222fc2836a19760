// The user-interface colours in the classic look.
#include "interface/InterfaceDefs.h"

// Gives each colour role a fixed opaque colour through a single switch, with no state or setup, so
// the same role gets the same answer on any thread. Roles that share a colour share a case.
rgb_color ui_color(color_which which) {
    switch (which) {
        case B_PANEL_BACKGROUND_COLOR:
        case B_MENU_BACKGROUND_COLOR:
            return make_color(216, 216, 216);
        case B_WINDOW_TAB_COLOR:
            return make_color(255, 203, 0);
        case B_KEYBOARD_NAVIGATION_COLOR:
        case B_NAVIGATION_BASE_COLOR:
            return make_color(0, 0, 229);
        case B_DESKTOP_COLOR:
            return make_color(51, 102, 152);
        case B_MENU_SELECTION_BACKGROUND_COLOR:
            return make_color(152, 152, 152);
        case B_MENU_ITEM_TEXT_COLOR:
        // Selected text is the same black as normal text, so a selected menu item stands out by
        // its fill alone.
        case B_MENU_SELECTED_ITEM_TEXT_COLOR:
        case B_PANEL_TEXT_COLOR:
        case B_CONTROL_TEXT_COLOR:
            return make_color(0, 0, 0);
        case B_CONTROL_BACKGROUND_COLOR:
            return make_color(245, 245, 245);
        case B_CONTROL_BORDER_COLOR:
            return make_color(152, 152, 152);
        case B_CONTROL_HIGHLIGHT_COLOR:
            return make_color(102, 152, 203);
        case B_SHINE_COLOR:
            return make_color(255, 255, 255);
        case B_SHADOW_COLOR:
            return make_color(0, 0, 0);
    }
    // Reached only by a number outside the enumeration; it gets the panel grey.
    return make_color(216, 216, 216);
}
