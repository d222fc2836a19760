// The X atoms the x11 driver uses (ICCCM, EWMH, Motif hints, the clipboard),
// interned once when the display opens, and small helpers for the window
// properties and root-window client messages it reads and sends. Display
// thread only, like every Xlib call of the driver.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace server::x11 {

struct Atoms {
    Atom wmProtocols;
    Atom wmDeleteWindow;
    Atom wmTakeFocus;
    Atom motifWmHints;
    Atom netWmWindowType;
    Atom netWmWindowTypeNormal;
    Atom netWmWindowTypeUtility;
    Atom netWmWindowTypeDialog;
    Atom netWmWindowTypePopupMenu;
    Atom netWmState;
    Atom netWmStateModal;
    Atom netWmDesktop;
    Atom netWmName;
    Atom netWmPid;
    Atom netCurrentDesktop;
    Atom netNumberOfDesktops;
    Atom netWorkarea;
    Atom netActiveWindow;
    Atom netSupportingWmCheck;
    Atom netSupported;
    Atom netWmMoveResize;
    Atom utf8String;
    Atom clipboard;
    Atom targets;
    Atom text;
    Atom selectionProperty;  // where a clipboard transfer lands on our window

    void Intern(Display* display);
};

// A 32-bit CARDINAL (or WINDOW) property; false when it is not there. Xlib
// hands format-32 items back in C longs: the value is masked to 32 bits, so
// EWMH's "all desktops" reads as 0xFFFFFFFF and not as -1.
bool read_cardinal(Display* display, Window window, Atom property, unsigned long* value);
void write_cardinal(Display* display, Window window, Atom property, Atom type, unsigned long value);
void write_atoms(Display* display, Window window, Atom property, const Atom* atoms, int count);
void write_utf8(Display* display, Window window, const Atoms& atoms, Atom property,
                const std::string& text);

// An EWMH request to the window manager: a client message to the root about
// `about` (None for the screen itself).
void send_root_message(Display* display, Window about, Atom type, long d0, long d1 = 0, long d2 = 0,
                       long d3 = 0, long d4 = 0);

// Whether an ATOM list property of the window (the root's _NET_SUPPORTED)
// holds the atom.
bool has_atom(Display* display, Window window, Atom property, Atom wanted);

}  // namespace server::x11
