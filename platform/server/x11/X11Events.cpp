// X events on the display thread, turned into the core's DisplayEvents:
// pointer and keys, the window manager's moves, resizes, closes and focus,
// desktop changes, Expose and SHM completion. No driver lock is held while
// the core is called.
#include "server/x11/X11Driver.h"

#include <X11/Xatom.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <cmath>

#include "interface/InterfaceDefs.h"
#include "server/x11/X11Keys.h"

#include <X11/keysym.h>

namespace server::x11 {

namespace {

constexpr unsigned long kAllDesktops = 0xffffffffUL;

uint32 buttons_of(unsigned int state) {
    uint32 buttons = 0;
    if (state & Button1Mask) {
        buttons |= B_PRIMARY_MOUSE_BUTTON;
    }
    if (state & Button3Mask) {
        buttons |= B_SECONDARY_MOUSE_BUTTON;
    }
    if (state & Button2Mask) {
        buttons |= B_TERTIARY_MOUSE_BUTTON;
    }
    return buttons;
}

uint32 button_bit(unsigned int button) {
    switch (button) {
        case Button1:
            return B_PRIMARY_MOUSE_BUTTON;
        case Button2:
            return B_TERTIARY_MOUSE_BUTTON;
        case Button3:
            return B_SECONDARY_MOUSE_BUTTON;
        default:
            return 0;  // the wheel, or a button we have no bit for
    }
}

// X reports a wheel notch as a press and release of buttons 4 (up), 5 (down),
// 6 (left), 7 (right); false for every other button.
bool wheel_notch(unsigned int button, float* dx, float* dy) {
    *dx = 0;
    *dy = 0;
    switch (button) {
        case Button4:
            *dy = -1;
            return true;
        case Button5:
            *dy = 1;
            return true;
        case 6:
            *dx = -1;
            return true;
        case 7:
            *dx = 1;
            return true;
        default:
            return false;
    }
}

uint32 workspaces_for(unsigned long desktop) {
    if (desktop == kAllDesktops) {
        return B_ALL_WORKSPACES;
    }
    return desktop < 32 ? 1u << desktop : 1u;
}

}  // namespace

void X11Driver::HandleEvent(XEvent& event) {
    if (XFilterEvent(&event, None)) {
        return;  // the input method took it
    }
    if (event.type == fShmCompletion && fShm) {
        auto& done = reinterpret_cast<XShmCompletionEvent&>(event);
        if (XWindow* window = FindX(done.drawable)) {
            if (window->surface->Completed(done.shmseg)) {
                window->surface->Put(fDisplay, window->xid, fGC, fVisual);
            }
        }
        return;
    }
    if (OnScreenChange(event)) {
        return;
    }
    switch (event.type) {
        case ButtonPress:
        case ButtonRelease:
            OnButton(event.xbutton, event.type == ButtonPress);
            break;
        case MotionNotify:
            OnMotion(event.xmotion);
            break;
        case KeyPress:
        case KeyRelease:
            OnKey(event.xkey, event.type == KeyPress);
            break;
        case ConfigureNotify:
            OnConfigure(event.xconfigure);
            break;
        case ReparentNotify:
            if (XWindow* window = FindX(event.xreparent.window)) {
                window->parent = event.xreparent.parent;
            }
            break;
        case MapNotify:
            if (XWindow* window = FindX(event.xmap.window)) {
                window->mapped = true;
                // Where the window manager put it, though it may have said
                // nothing of it: asked once it has settled (weston maps a
                // window at one place and moves its frame to another
                // without a word).
                if (!window->menu) {
                    window->checkPlace = Clock::now() + kPlaceSettleTime;
                }
                if (window->wantFocus && !fManaged) {
                    window->wantFocus = false;
                    XSetInputFocus(fDisplay, window->xid, RevertToParent, CurrentTime);
                }
            }
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == fManagerCheck && fManagerCheck != None) {
                // The window manager quit: from now on the program gives
                // the focus itself.
                ReadDesktops();
                ReadManagerFeatures();
            }
            break;
        case UnmapNotify:
            // Also a desktop switch: that is not the user hiding the window,
            // so the core hears nothing of it.
            if (XWindow* window = FindX(event.xunmap.window)) {
                window->mapped = false;
            }
            break;
        case Expose:
            if (XWindow* window = FindX(event.xexpose.window)) {
                window->surface->Repaint(fDisplay, window->xid, fGC, event.xexpose.x,
                                         event.xexpose.y, event.xexpose.width,
                                         event.xexpose.height);
            }
            break;
        case FocusIn:
            if (event.xfocus.detail != NotifyPointer && event.xfocus.detail != NotifyInferior) {
                if (XWindow* window = FindX(event.xfocus.window)) {
                    if (window->inputContext) {
                        XSetICFocus(window->inputContext);
                    }
                    fActive = window->id;
                    fEvents->WindowActivated(window->id);
                }
            }
            break;
        case FocusOut:
            OnFocusOut(event.xfocus);
            break;
        case PropertyNotify:
            OnProperty(event.xproperty);
            break;
        case ClientMessage:
            OnClientMessage(event.xclient);
            break;
        case SelectionRequest:
            OnSelectionRequest(event.xselectionrequest);
            break;
        case SelectionNotify:
            OnSelectionNotify(event.xselection);
            break;
        case SelectionClear: {
            std::lock_guard lock(fClipboardLock);
            fClipboardOwned = false;
            break;
        }
        default:
            break;
    }
}

void X11Driver::OnButton(XButtonEvent& event, bool press) {
    fLastTime = event.time;
    XWindow* window = FindX(event.window);
    float dx = 0;
    float dy = 0;
    if (wheel_notch(event.button, &dx, &dy)) {
        // One notch on the press; the release that follows means nothing.
        if (press && window) {
            fEvents->PointerWheel(BPoint(float(event.x_root), float(event.y_root)), dx, dy,
                                  window->id);
        }
        return;
    }
    uint32 bit = button_bit(event.button);
    if (!bit || !window) {
        return;
    }
    if (!press && event.button == Button1 && fManagerDrag >= 0) {
        // The window manager carried the drag, or never took it: either way
        // it is over.
        EndManagerDrag(event.x_root, event.y_root, event.state & ~Button1Mask, true);
        return;
    }
    OnInputAt(*window, event.x_root, event.y_root, event.x, event.y, press);
    if (event.button == Button1) {
        fPrimary = press ? Press{window->id, event.x_root, event.y_root} : Press{};
    }
    // The state is the one before the event.
    uint32 buttons = buttons_of(event.state);
    buttons = press ? buttons | bit : buttons & ~bit;
    fEvents->PointerButtons(BPoint(float(event.x_root), float(event.y_root)), buttons, window->id);
}

// The focus left for another program or the desktop (not for another of our
// windows, nor for a grab): open menus close. A Wayland desktop's clicks
// never reach an X pointer grab; the focus leaving is all X hears of them.
//
// Where it went is read from the events of the same change, which the server
// sends us one after the other: once a round trip has come back they are all
// queued, and a FocusIn on another of our windows next means it stayed with
// us. Anything else next (the root's FocusIn when it went to nobody, nothing
// when it went to another program) means it left. The focus as it is now
// would not tell: by the time we look, a window manager may have given it
// back to us (openbox does when it went to nobody), and the menu would stay.
void X11Driver::OnFocusOut(XFocusChangeEvent& event) {
    XWindow* window = FindX(event.window);
    if (!window) {
        return;
    }
    if (window->inputContext) {
        XUnsetICFocus(window->inputContext);
    }
    if (event.mode == NotifyGrab || event.mode == NotifyUngrab || event.detail == NotifyInferior ||
        event.detail == NotifyPointer) {
        return;
    }
    XSync(fDisplay, False);
    if (XEventsQueued(fDisplay, QueuedAlready) > 0) {
        XEvent next;
        XPeekEvent(fDisplay, &next);
        if (next.type == FocusIn && next.xfocus.window != fRoot && FindX(next.xfocus.window)) {
            return;
        }
    }
    fEvents->FocusLeft();
}

void X11Driver::OnMotion(XMotionEvent& event) {
    // Only the latest position of a run of motion counts.
    while (XEventsQueued(fDisplay, QueuedAfterReading) > 0) {
        XEvent next;
        XPeekEvent(fDisplay, &next);
        if (next.type != MotionNotify || next.xmotion.window != event.window) {
            break;
        }
        XNextEvent(fDisplay, &next);
        event = next.xmotion;
    }
    fLastTime = event.time;
    XWindow* window = FindX(event.window);
    if (!window) {
        return;
    }
    OnInputAt(*window, event.x_root, event.y_root, event.x, event.y, false);
    // Root coordinates: during a grab the pointer may be outside every window.
    fEvents->PointerMoved(BPoint(float(event.x_root), float(event.y_root)), buttons_of(event.state),
                          window->id);
}

void X11Driver::OnKey(XKeyEvent& event, bool press) {
    fLastTime = event.time;
    XWindow* window = FindX(event.window);
    if (!window) {
        return;
    }
    KeyText text = translate_key(&event, press ? window->inputContext : nullptr);
    if (is_modifier_key(text.keysym)) {
        // The state is the one before the event; the key itself changes it.
        unsigned int mask = 0;
        switch (text.keysym) {
            case XK_Shift_L:
            case XK_Shift_R:
                mask = ShiftMask;
                break;
            case XK_Control_L:
            case XK_Control_R:
                mask = ControlMask;
                break;
            case XK_Alt_L:
            case XK_Alt_R:
            case XK_Meta_L:
            case XK_Meta_R:
                mask = Mod1Mask;
                break;
            default:
                break;
        }
        unsigned int state = press ? event.state | mask : event.state & ~mask;
        fEvents->ModifiersChanged(kit_modifiers(state));
        return;
    }
    if (text.bytes.empty()) {
        return;  // a dead key or one the kit has no code for
    }
    fEvents->Key(press, text.bytes.c_str(), int32(event.keycode), text.rawChar,
                 kit_modifiers(event.state), window->id);
}

// The size is told apart from our own resizes like the position from our
// moves: an echo of a resize we asked for (the real event and the window
// manager's synthetic one both carry it) is not news, so the program's own
// ResizeTo is never reported back to it.
void X11Driver::OnConfiguredSize(XWindow& window, Size size) {
    auto echo = std::find(window.pendingSizes.begin(), window.pendingSizes.end(), size);
    if (echo != window.pendingSizes.end()) {
        window.pendingSizes.erase(window.pendingSizes.begin(), echo + 1);
        window.confirmedSize = size;
        return;
    }
    if (size == window.confirmedSize || size.width <= 0 || size.height <= 0) {
        return;
    }
    window.confirmedSize = size;
    // A menu is sized by us alone; a B_NOT_RESIZABLE window has min = max
    // hints, and a size forced on it anyway is not one it can take.
    if (window.menu || (window.description.flags & B_NOT_RESIZABLE)) {
        return;
    }
    // A scaled window's content is its own size: the X window's over the scale.
    const float scale = window.description.scale;
    const float width = float(std::max(1, int(std::lround(size.width / scale))) - 1);
    const float height = float(std::max(1, int(std::lround(size.height / scale))) - 1);
    BRect& frame = window.description.frame;
    frame.right = frame.left + width;
    frame.bottom = frame.top + height;
    fEvents->WindowResized(window.id, width, height);
}

void X11Driver::OnProperty(XPropertyEvent& event) {
    if (event.window == fRoot) {
        if (event.atom == fAtoms.netSupported || event.atom == fAtoms.netSupportingWmCheck) {
            ReadManagerFeatures();
        }
        if (event.atom == fAtoms.netCurrentDesktop || event.atom == fAtoms.netNumberOfDesktops ||
            event.atom == fAtoms.netSupportingWmCheck) {
            ReadDesktops();
            if (event.atom == fAtoms.netCurrentDesktop) {
                fEvents->WorkspaceSwitched(fCurrentWorkspace.load(std::memory_order_relaxed));
            }
        }
        if (event.atom == fAtoms.netWorkarea) {
            ReadWorkArea();
        }
        return;
    }
    XWindow* window = FindX(event.window);
    if (!window || event.atom != fAtoms.netWmDesktop || event.state != PropertyNewValue) {
        return;
    }
    unsigned long desktop = 0;
    if (read_cardinal(fDisplay, window->xid, fAtoms.netWmDesktop, &desktop)) {
        uint32 workspaces = workspaces_for(desktop);
        if (workspaces != window->description.workspaces) {
            window->description.workspaces = workspaces;
            fEvents->WindowWorkspacesChanged(window->id, workspaces);
        }
    }
}

void X11Driver::OnClientMessage(XClientMessageEvent& event) {
    XWindow* window = FindX(event.window);
    if (!window || event.message_type != fAtoms.wmProtocols) {
        return;
    }
    if (Atom(event.data.l[0]) == fAtoms.wmDeleteWindow) {
        fEvents->WindowCloseRequested(window->id);
    }
}

}  // namespace server::x11
