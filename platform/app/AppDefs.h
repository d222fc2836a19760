// Message codes that the kits send.
#pragma once

#include "support/SupportDefs.h"

enum : uint32 {
    B_QUIT_REQUESTED = four_cc("_QRQ"),
    B_MOUSE_DOWN = four_cc("_MDN"),
    B_MOUSE_UP = four_cc("_MUP"),
    B_MOUSE_MOVED = four_cc("_MMV"),
    B_KEY_DOWN = four_cc("_KYD"),
    B_KEY_UP = four_cc("_KUP"),
    B_PULSE = four_cc("_PUL"),
    B_WINDOW_ACTIVATED = four_cc("_ACT"),
    B_WINDOW_MOVED = four_cc("_WMV"),
    B_WINDOW_RESIZED = four_cc("_WRS"),
    B_WORKSPACES_CHANGED = four_cc("_WCG"),
    B_WORKSPACE_ACTIVATED = four_cc("_WAC"),
    B_VIEW_MOVED = four_cc("_VMV"),
    B_VIEW_RESIZED = four_cc("_VRS"),
    B_MODIFIERS_CHANGED = four_cc("_MCH"),
    B_MESSAGE_NOT_UNDERSTOOD = four_cc("_NUN"),
    B_NO_REPLY = four_cc("_NRP"),
    B_REFS_RECEIVED = four_cc("_RRC"),
    B_CANCEL = four_cc("_CNC"),
    B_CONTROL_INVOKED = four_cc("CIVK"),
    B_CONTROL_MODIFIED = four_cc("CMOD"),
    B_UPDATE = four_cc("_UPD"),
    B_COPY = four_cc("COPY"),
    B_CUT = four_cc("CCUT"),
    B_PASTE = four_cc("PSTE"),
    B_SELECT_ALL = four_cc("SALL"),
    // The wheel turned: "be:wheel_delta_x", "be:wheel_delta_y" (floats, one
    // unit a notch; positive y is down, towards the user).
    B_MOUSE_WHEEL_CHANGED = four_cc("_MWC"),
};
