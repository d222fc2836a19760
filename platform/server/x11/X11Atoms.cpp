#include "server/x11/X11Atoms.h"

#include <X11/Xatom.h>

namespace server::x11 {

void Atoms::Intern(Display* display) {
    struct Name {
        const char* name;
        Atom* atom;
    };
    const Name names[] = {
        {"WM_PROTOCOLS", &wmProtocols},
        {"WM_DELETE_WINDOW", &wmDeleteWindow},
        {"WM_TAKE_FOCUS", &wmTakeFocus},
        {"_MOTIF_WM_HINTS", &motifWmHints},
        {"_NET_WM_WINDOW_TYPE", &netWmWindowType},
        {"_NET_WM_WINDOW_TYPE_NORMAL", &netWmWindowTypeNormal},
        {"_NET_WM_WINDOW_TYPE_UTILITY", &netWmWindowTypeUtility},
        {"_NET_WM_WINDOW_TYPE_DIALOG", &netWmWindowTypeDialog},
        {"_NET_WM_WINDOW_TYPE_POPUP_MENU", &netWmWindowTypePopupMenu},
        {"_NET_WM_STATE", &netWmState},
        {"_NET_WM_STATE_MODAL", &netWmStateModal},
        {"_NET_WM_DESKTOP", &netWmDesktop},
        {"_NET_WM_NAME", &netWmName},
        {"_NET_WM_PID", &netWmPid},
        {"_NET_CURRENT_DESKTOP", &netCurrentDesktop},
        {"_NET_NUMBER_OF_DESKTOPS", &netNumberOfDesktops},
        {"_NET_WORKAREA", &netWorkarea},
        {"_NET_ACTIVE_WINDOW", &netActiveWindow},
        {"_NET_SUPPORTING_WM_CHECK", &netSupportingWmCheck},
        {"_NET_SUPPORTED", &netSupported},
        {"_NET_WM_MOVERESIZE", &netWmMoveResize},
        {"UTF8_STRING", &utf8String},
        {"CLIPBOARD", &clipboard},
        {"TARGETS", &targets},
        {"TEXT", &text},
        {"VU_SELECTION", &selectionProperty},
    };
    constexpr int count = sizeof(names) / sizeof(names[0]);
    char* list[count];
    Atom result[count];
    for (int i = 0; i < count; ++i) {
        list[i] = const_cast<char*>(names[i].name);
    }
    XInternAtoms(display, list, count, False, result);
    for (int i = 0; i < count; ++i) {
        *names[i].atom = result[i];
    }
}

bool read_cardinal(Display* display, Window window, Atom property, unsigned long* value) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display, window, property, 0, 1, False, AnyPropertyType, &type,
                                    &format, &items, &after, &data);
    bool found = status == Success && type != None && format == 32 && items == 1 && data;
    if (found) {
        *value = *reinterpret_cast<unsigned long*>(data) & 0xffffffffUL;
    }
    if (data) {
        XFree(data);
    }
    return found;
}

void write_cardinal(Display* display, Window window, Atom property, Atom type,
                    unsigned long value) {
    long item = long(value);
    XChangeProperty(display, window, property, type, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&item), 1);
}

void write_atoms(Display* display, Window window, Atom property, const Atom* atoms, int count) {
    // Format-32 data is passed to Xlib as an array of longs.
    long items[8];
    for (int i = 0; i < count && i < 8; ++i) {
        items[i] = long(atoms[i]);
    }
    XChangeProperty(display, window, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(items), count);
}

void write_utf8(Display* display, Window window, const Atoms& atoms, Atom property,
                const std::string& text) {
    XChangeProperty(display, window, property, atoms.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
}

void send_root_message(Display* display, Window about, Atom type, long d0, long d1, long d2,
                       long d3, long d4) {
    Window root = DefaultRootWindow(display);
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = about == None ? root : about;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = d0;
    event.xclient.data.l[1] = d1;
    event.xclient.data.l[2] = d2;
    event.xclient.data.l[3] = d3;
    event.xclient.data.l[4] = d4;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

bool has_atom(Display* display, Window window, Atom property, Atom wanted) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // EWMH lists run to a few hundred atoms; 4096 is far beyond any.
    int status = XGetWindowProperty(display, window, property, 0, 4096, False, XA_ATOM, &type,
                                    &format, &items, &after, &data);
    bool found = false;
    if (status == Success && type == XA_ATOM && format == 32 && data) {
        const auto* atoms = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < items && !found; ++i) {
            found = Atom(atoms[i]) == wanted;
        }
    }
    if (data) {
        XFree(data);
    }
    return found;
}

}  // namespace server::x11
