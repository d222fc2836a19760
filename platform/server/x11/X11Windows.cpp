// The x11 driver's windows on the display thread: creating them with the
// hints that give each look its behaviour, showing, moving, activating,
// grabbing the pointer, presenting, and EWMH desktops as workspaces.
#include "server/x11/X11Driver.h"

#include <X11/Xatom.h>
#include <unistd.h>

#include <bit>
#include <climits>

#include "server/x11/X11Errors.h"

namespace server::x11 {

namespace {

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr long kMotifFunctions = 1;
constexpr long kMotifDecorations = 2;
constexpr long kMotifFunctionResize = 2;
constexpr long kMotifFunctionMove = 4;
constexpr long kMotifFunctionMinimize = 8;
constexpr long kMotifFunctionMaximize = 16;
constexpr long kMotifFunctionClose = 32;

// EWMH's desktop for "every desktop".
constexpr unsigned long kAllDesktops = 0xffffffffUL;

// Pop-up menus are the only override-redirect windows.
bool is_menu(const WindowDescription& description) {
    return description.popup;
}

bool is_modal(const WindowDescription& description) {
    return description.feel == B_MODAL_APP_WINDOW_FEEL ||
           description.feel == B_MODAL_SUBSET_WINDOW_FEEL ||
           description.feel == B_MODAL_ALL_WINDOW_FEEL || description.look == B_MODAL_WINDOW_LOOK;
}

bool is_floating(const WindowDescription& description) {
    return description.look == B_FLOATING_WINDOW_LOOK ||
           description.feel == B_FLOATING_APP_WINDOW_FEEL ||
           description.feel == B_FLOATING_SUBSET_WINDOW_FEEL ||
           description.feel == B_FLOATING_ALL_WINDOW_FEEL;
}

unsigned long desktop_for(uint32 workspaces) {
    return std::popcount(workspaces) == 1 ? unsigned(std::countr_zero(workspaces)) : kAllDesktops;
}

// The X window's size: the window's pixels at its scale.
unsigned width_of(BRect frame, float scale) {
    return unsigned(WindowDescription::pixels_for(frame.IntegerWidth() + 1, scale));
}
unsigned height_of(BRect frame, float scale) {
    return unsigned(WindowDescription::pixels_for(frame.IntegerHeight() + 1, scale));
}

}  // namespace

X11Driver::XWindow* X11Driver::Find(int32 id) {
    auto it = fWindows.find(id);
    return it == fWindows.end() ? nullptr : &it->second;
}

X11Driver::XWindow* X11Driver::FindX(Window xid) {
    auto it = fByXid.find(xid);
    return it == fByXid.end() ? nullptr : Find(it->second);
}

// The window a dialog is transient for: the one the core named, else (for a
// floating or modal window) the active one; None for a main window.
Window X11Driver::DialogOwner(const WindowDescription& description) const {
    if (auto it = fWindows.find(description.parent); it != fWindows.end()) {
        return it->second.xid;
    }
    if (is_modal(description) || is_floating(description)) {
        return ActiveXid();
    }
    return None;
}

Window X11Driver::ActiveXid() const {
    auto it = fWindows.find(fActive);
    return it == fWindows.end() ? None : it->second.xid;
}

void X11Driver::SetSizeHints(const XWindow& window) {
    BRect frame = window.description.frame;
    uint32 flags = window.description.flags;
    XSizeHints* hints = XAllocSizeHints();
    // The content lands where it is asked to: the window manager keeps the
    // client window at the position given and puts its frame around it.
    hints->flags = USPosition | PPosition | USSize | PSize | PWinGravity;
    hints->x = int(frame.left);
    hints->y = int(frame.top);
    const float scale = window.description.scale;
    hints->width = int(width_of(frame, scale));
    hints->height = int(height_of(frame, scale));
    hints->win_gravity = StaticGravity;
    bool fixedWidth = flags & (B_NOT_RESIZABLE | B_NOT_H_RESIZABLE);
    bool fixedHeight = flags & (B_NOT_RESIZABLE | B_NOT_V_RESIZABLE);
    if (fixedWidth || fixedHeight) {
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = fixedWidth ? hints->width : 1;
        hints->max_width = fixedWidth ? hints->width : SHRT_MAX;
        hints->min_height = fixedHeight ? hints->height : 1;
        hints->max_height = fixedHeight ? hints->height : SHRT_MAX;
    }
    XSetWMNormalHints(fDisplay, window.xid, hints);
    XFree(hints);
}

void X11Driver::DoCreate(int32 id, const WindowDescription& description,
                         std::shared_ptr<Surface> surface) {
    XWindow& window = fWindows[id];
    window.id = id;
    window.description = description;
    window.surface = std::move(surface);
    window.menu = is_menu(description);
    BRect frame = description.frame;

    XSetWindowAttributes attributes = {};
    attributes.background_pixel = 0xffffff;
    attributes.border_pixel = 0;
    attributes.colormap = fColormap;
    attributes.override_redirect = window.menu ? True : False;
    attributes.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | StructureNotifyMask |
                            PropertyChangeMask | FocusChangeMask;
    window.xid = XCreateWindow(
        fDisplay, fRoot, int(frame.left), int(frame.top), width_of(frame, description.scale),
        height_of(frame, description.scale), 0, 24, InputOutput, fVisual,
        CWBackPixel | CWBorderPixel | CWColormap | CWOverrideRedirect | CWEventMask, &attributes);
    window.parent = fRoot;
    window.confirmed = {short(frame.left), short(frame.top)};
    window.confirmedSize = {int(width_of(frame, description.scale)),
                            int(height_of(frame, description.scale))};
    fByXid[window.xid] = id;

    XStoreName(fDisplay, window.xid, description.title.c_str());
    write_utf8(fDisplay, window.xid, fAtoms, fAtoms.netWmName, description.title);
    // The desktop entry's StartupWMClass: docks match the launcher to the windows.
    XClassHint classHint = {const_cast<char*>("vu-meter"), const_cast<char*>("VU-Meter")};
    XSetClassHint(fDisplay, window.xid, &classHint);
    write_cardinal(fDisplay, window.xid, fAtoms.netWmPid, XA_CARDINAL, unsigned(getpid()));
    SetSizeHints(window);

    XWMHints* wmHints = XAllocWMHints();
    wmHints->flags = InputHint | StateHint;
    wmHints->input = (description.flags & B_AVOID_FOCUS) ? False : True;
    wmHints->initial_state = NormalState;
    XSetWMHints(fDisplay, window.xid, wmHints);
    XFree(wmHints);
    XSetWMProtocols(fDisplay, window.xid, &fAtoms.wmDeleteWindow, 1);

    // The window manager offers only what the flags allow (and a modal window
    // cannot be minimised), so its title bar shows no button that does nothing.
    const uint32 flags = description.flags;
    long functions = kMotifFunctionMove;
    if (!(flags & B_NOT_CLOSABLE)) {
        functions |= kMotifFunctionClose;
    }
    if (!(flags & B_NOT_MINIMIZABLE) && !is_modal(description)) {
        functions |= kMotifFunctionMinimize;
    }
    if (!(flags & B_NOT_RESIZABLE)) {
        functions |= kMotifFunctionResize;
        if (!(flags & B_NOT_ZOOMABLE)) {
            functions |= kMotifFunctionMaximize;
        }
    }
    const long every = kMotifFunctionMove | kMotifFunctionClose | kMotifFunctionMinimize |
                       kMotifFunctionResize | kMotifFunctionMaximize;
    const bool borderless = description.look == B_NO_BORDER_WINDOW_LOOK || window.menu;
    if (borderless || functions != every) {
        // Decorations are named (none) only for borderless windows; the others
        // keep the window manager's own.
        long motif[5] = {0, 0, 0, 0, 0};
        if (borderless) {
            motif[0] |= kMotifDecorations;
        }
        if (functions != every) {
            motif[0] |= kMotifFunctions;
            motif[1] = functions;
        }
        XChangeProperty(fDisplay, window.xid, fAtoms.motifWmHints, fAtoms.motifWmHints, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(motif), 5);
    }

    // A program's windows beside its main one are its dialogs: kept with
    // it and above it, and floating where a window manager tiles (sway,
    // i3 would fill the screen with the preferences otherwise).
    Atom type = fAtoms.netWmWindowTypeNormal;
    if (window.menu) {
        type = fAtoms.netWmWindowTypePopupMenu;
    } else if (is_modal(description)) {
        type = fAtoms.netWmWindowTypeDialog;
        write_atoms(fDisplay, window.xid, fAtoms.netWmState, &fAtoms.netWmStateModal, 1);
    } else if (description.parent >= 0) {
        type = fAtoms.netWmWindowTypeDialog;
    } else if (is_floating(description)) {
        type = fAtoms.netWmWindowTypeUtility;
    }
    write_atoms(fDisplay, window.xid, fAtoms.netWmWindowType, &type, 1);
    if (!window.menu) {
        if (Window owner = DialogOwner(description); owner != None) {
            XSetTransientForHint(fDisplay, window.xid, owner);
        }
    }
    if (!window.menu) {
        write_cardinal(fDisplay, window.xid, fAtoms.netWmDesktop, XA_CARDINAL,
                       desktop_for(description.workspaces));
    }

    if (fInputMethod) {
        window.inputContext =
            XCreateIC(fInputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                      XNClientWindow, window.xid, XNFocusWindow, window.xid, nullptr);
    }
}

void X11Driver::DoDestroy(int32 id) {
    XWindow* window = Find(id);
    if (!window) {
        return;
    }
    window->surface->Release(fDisplay);
    if (window->inputContext) {
        XDestroyIC(window->inputContext);
    }
    if (fMenuGrab == window->xid) {
        fMenuGrab = None;
    }
    XDestroyWindow(fDisplay, window->xid);
    fByXid.erase(window->xid);
    fWindows.erase(id);
    if (fActive == id) {
        fActive = -1;
    }
}

void X11Driver::DoShow(int32 id, bool shown) {
    XWindow* window = Find(id);
    if (!window) {
        return;
    }
    if (shown) {
        if (window->menu) {
            XMapRaised(fDisplay, window->xid);
            // The open menu takes the pointer: a press outside every window
            // of ours (on the desktop, in another program) must reach it and
            // close it. Our own windows still get their events (owner
            // events); the grab ends when the menu is unmapped or destroyed.
            fMenuGrab = window->xid;
            GrabForMenu();
        } else {
            XMapWindow(fDisplay, window->xid);
        }
    } else if (fManaged && !window->menu) {
        XWithdrawWindow(fDisplay, window->xid, DefaultScreen(fDisplay));
    } else {
        if (fMenuGrab == window->xid) {
            fMenuGrab = None;
        }
        XUnmapWindow(fDisplay, window->xid);
    }
}

void X11Driver::GrabForMenu() {
    XGrabPointer(fDisplay, fMenuGrab, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                 GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
}

void X11Driver::DoSetFrame(int32 id, BRect frame) {
    XWindow* window = Find(id);
    if (!window) {
        return;
    }
    BRect old = window->description.frame;
    window->description.frame = frame;
    const float scale = window->description.scale;
    bool resized =
        old.IntegerWidth() != frame.IntegerWidth() || old.IntegerHeight() != frame.IntegerHeight();
    if (resized) {
        SetSizeHints(*window);  // a fixed size moves with the program's resize
        window->pendingSizes.push_back({int(width_of(frame, scale)), int(height_of(frame, scale))});
        if (window->pendingSizes.size() > 64) {
            window->pendingSizes.pop_front();
        }
    }
    MoveWindow(*window, old, frame, resized);
}

void X11Driver::DoSetWorkspaces(int32 id, uint32 workspaces) {
    XWindow* window = Find(id);
    if (!window || window->menu) {
        return;
    }
    window->description.workspaces = workspaces;
    unsigned long desktop = desktop_for(workspaces);
    if (fDesktops && window->mapped) {
        send_root_message(fDisplay, window->xid, fAtoms.netWmDesktop, long(desktop), 2);
    } else {
        write_cardinal(fDisplay, window->xid, fAtoms.netWmDesktop, XA_CARDINAL, desktop);
    }
}

void X11Driver::DoActivate(int32 id) {
    XWindow* window = Find(id);
    if (!window) {
        return;
    }
    fActive = id;
    XRaiseWindow(fDisplay, window->xid);
    if (fManaged && !window->menu) {
        // Source 2 (a pager): the window manager honours it without
        // focus-stealing checks; the program asked for it.
        send_root_message(fDisplay, window->xid, fAtoms.netActiveWindow, 2, long(fLastTime));
    } else if (window->mapped) {
        ErrorTrap trap(fDisplay);  // the window may be unmapped by now
        XSetInputFocus(fDisplay, window->xid, RevertToParent, CurrentTime);
    } else {
        window->wantFocus = true;  // on MapNotify
    }
}

void X11Driver::DoCapture(int32 id, bool captured) {
    XWindow* window = Find(id);
    // While a menu is open its grab stands: the end of the capture of the
    // press that opened it (often after the menu took the pointer) must not
    // end the menu's grab too, and a new capture would only narrow it.
    if (fMenuGrab != None) {
        GrabForMenu();
        return;
    }
    if (!captured) {
        XUngrabPointer(fDisplay, CurrentTime);
        return;
    }
    if (window) {
        XGrabPointer(fDisplay, window->xid, False,
                     ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                     GrabModeAsync, None, None, CurrentTime);
    }
}

void X11Driver::ReadManager() {
    // A window manager runs while the window the root's check property
    // names is there and names itself (EWMH): one that quit or crashed
    // leaves the root's property behind, and a program that went on asking
    // it for the focus would never get it again. The check window's end is
    // watched, so that its going is heard at once.
    fManagerCheck = None;
    unsigned long check = 0;
    if (read_cardinal(fDisplay, fRoot, fAtoms.netSupportingWmCheck, &check) && check) {
        ErrorTrap trap(fDisplay);  // the window may be gone
        unsigned long named = 0;
        const bool live =
            read_cardinal(fDisplay, Window(check), fAtoms.netSupportingWmCheck, &named) &&
            named == check;
        if (live) {
            XSelectInput(fDisplay, Window(check), StructureNotifyMask);
        }
        XSync(fDisplay, False);
        if (live && !trap.Failed()) {
            fManagerCheck = Window(check);
        }
    }
    fManaged = fManagerCheck != None;
}

void X11Driver::ReadDesktops() {
    unsigned long count = 0;
    unsigned long current = 0;
    ReadManager();
    fDesktops = fManaged && read_cardinal(fDisplay, fRoot, fAtoms.netNumberOfDesktops, &count) &&
                count >= 1;
    if (!fDesktops) {
        count = 1;
        current = 0;
    } else if (!read_cardinal(fDisplay, fRoot, fAtoms.netCurrentDesktop, &current) ||
               current >= count) {
        current = 0;
    }
    fWorkspaceCount.store(int32(std::min(count, 32UL)), std::memory_order_relaxed);
    fCurrentWorkspace.store(int32(current), std::memory_order_relaxed);
    ReadWorkArea();
}

}  // namespace server::x11
