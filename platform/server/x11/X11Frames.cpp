// Where a window really is, on the display thread. The core believes the
// frame the program last set until the server says otherwise, and the
// server's word is the only truth: the position a ConfigureNotify reports
// (asked of the server while the window is reparented or the event is a
// window manager's synthetic one, whose coordinates some managers get wrong:
// weston sends the offset inside its frame), and the one an input event
// implies (root position minus position in the window). A move the window
// manager refuses, alters or makes itself thus reaches the core and the
// window's FrameMoved, so the saved position is always where the window was.
//
// Our own moves are told apart from news by their echoes: a report of a
// position we asked for, with more of our moves still on their way, is one
// step of a run the program made (a drag) and is not news. A refusal with no
// echo at all is found by asking the server a little after the last move.
//
// Drags: where the window manager offers _NET_WM_MOVERESIZE, a program move
// of a window while the primary button is held down on it hands the drag to
// the window manager (after letting go of our pointer grab), which then
// moves the window with the pointer; it is the only way on compositors that
// refuse a program's moves (XWayland on sway and weston). The drag ends when
// the button is up: the window manager's grab hides the release, so the
// pointer is looked at while it lasts, and the core hears a release.
#include <algorithm>

#include "server/x11/X11Driver.h"
#include "server/x11/X11Errors.h"

namespace server::x11 {

namespace {

// _NET_WM_MOVERESIZE's directions and the source of the request.
constexpr long kMoveResizeMove = 8;
constexpr long kMoveResizeCancel = 11;
constexpr long kSourceApplication = 1;

// How long a window manager may take to answer a move before the server is
// asked where the window is, and how often the pointer's buttons are looked
// at while the window manager carries a drag.
constexpr auto kMoveAnswerTime = std::chrono::milliseconds(250);
constexpr auto kDragCheckInterval = std::chrono::milliseconds(20);

constexpr size_t kMaxPendingMoves = 64;

bool same(XPoint a, XPoint b) {
    return a.x == b.x && a.y == b.y;
}

}  // namespace

void X11Driver::ReadManagerFeatures() {
    fManagerMoves = has_atom(fDisplay, fRoot, fAtoms.netSupported, fAtoms.netWmMoveResize);
}

bool X11Driver::AskPosition(const XWindow& window, XPoint* at) {
    ErrorTrap trap(fDisplay);  // the window may be going away
    int x = 0;
    int y = 0;
    Window child = None;
    if (!XTranslateCoordinates(fDisplay, window.xid, fRoot, 0, 0, &x, &y, &child)) {
        return false;
    }
    *at = {short(x), short(y)};
    return true;
}

void X11Driver::OnConfigure(XConfigureEvent& event) {
    XWindow* window = FindX(event.window);
    if (!window) {
        return;
    }

    OnConfiguredSize(*window, {event.width, event.height});
    // A real event of a child of the root is in root coordinates; a real one
    // of a reparented window is relative to its frame, and a synthetic one
    // is only what the window manager claims.
    XPoint at = {short(event.x), short(event.y)};
    if ((event.send_event || window->parent != fRoot) && !AskPosition(*window, &at)) {
        return;
    }
    OnPosition(*window, at);
}

void X11Driver::OnPosition(XWindow& window, XPoint at) {
    window.confirmed = at;
    auto echo = std::find_if(window.pendingMoves.begin(), window.pendingMoves.end(),
                             [at](XPoint p) { return same(p, at); });
    if (echo != window.pendingMoves.end()) {
        // Our own move, and every earlier one, has been carried out.
        window.pendingMoves.erase(window.pendingMoves.begin(), echo + 1);
        if (!window.pendingMoves.empty()) {
            return;  // on the way to the last one
        }
        window.checkMoves.reset();
    }
    Believe(window, at);
}

void X11Driver::OnInputAt(XWindow& window, int xRoot, int yRoot, int x, int y, bool press) {
    if (window.menu) {
        return;  // placed by us alone, and a menu's grab reports other windows' events to it
    }
    if (!press && (!window.pendingMoves.empty() || fManagerDrag == window.id)) {
        return;  // the window may be anywhere on the way
    }
    const XPoint at = {short(xRoot - x), short(yRoot - y)};
    if (press) {
        // What is still pending was refused or is news to come.
        window.pendingMoves.clear();
        window.checkMoves.reset();
    }
    window.confirmed = at;
    Believe(window, at);
}

void X11Driver::Believe(XWindow& window, XPoint at) {
    const BPoint where(float(at.x), float(at.y));
    if (window.description.frame.LeftTop() == where) {
        return;
    }
    window.description.frame.OffsetTo(where);
    fEvents->WindowMoved(window.id, where);
}

bool X11Driver::ManagerDrags(const XWindow& window) const {
    return fManaged && fManagerMoves && !window.menu && window.mapped &&
           (fManagerDrag == window.id || fPrimary.id == window.id);
}

// Called by DoSetFrame with the new frame already in the description; old
// is the one before.
void X11Driver::MoveWindow(XWindow& window, BRect old, BRect frame, bool resized) {
    const float scale = window.description.scale;
    const XPoint to = {short(frame.left), short(frame.top)};
    const bool moved = old.LeftTop() != frame.LeftTop() || !same(to, window.confirmed);
    if (moved && !resized && ManagerDrags(window)) {
        if (fManagerDrag != window.id) {
            StartManagerDrag(window);
        }
        return;  // the window manager moves it with the pointer
    }
    // The pixels the server counts for the frame at any scale, 1.5 included.
    const auto width = unsigned(WindowDescription::pixels_for(frame.IntegerWidth() + 1, scale));
    const auto height = unsigned(WindowDescription::pixels_for(frame.IntegerHeight() + 1, scale));
    if (!moved) {
        XResizeWindow(fDisplay, window.xid, width, height);
        return;
    }
    window.pendingMoves.push_back(to);
    if (window.pendingMoves.size() > kMaxPendingMoves) {
        window.pendingMoves.pop_front();
    }
    window.checkMoves = Clock::now() + kMoveAnswerTime;
    if (resized) {
        XMoveResizeWindow(fDisplay, window.xid, to.x, to.y, width, height);
    } else {
        XMoveWindow(fDisplay, window.xid, to.x, to.y);
    }
}

void X11Driver::StartManagerDrag(XWindow& window) {
    XUngrabPointer(fDisplay, CurrentTime);  // the window manager grabs it now
    send_root_message(fDisplay, window.xid, fAtoms.netWmMoveResize, fPrimary.xRoot, fPrimary.yRoot,
                      kMoveResizeMove, Button1, kSourceApplication);
    fManagerDrag = window.id;
    fDragCheck = Clock::now() + kDragCheckInterval;
}

// The drag is over: the window is where the window manager left it, and the
// core hears the button's release that the window manager's grab kept from
// us (a real release coming later changes nothing more). released: the
// release reached us, so the window manager may not have taken the drag up
// yet, and must not start it now (a cancel while its drag runs would put
// the window back: only then is it sent).
void X11Driver::EndManagerDrag(int xRoot, int yRoot, unsigned int state, bool released) {
    XWindow* window = Find(fManagerDrag);
    fManagerDrag = -1;
    fPrimary = Press{};
    if (!window) {
        return;
    }
    if (released) {
        send_root_message(fDisplay, window->xid, fAtoms.netWmMoveResize, xRoot, yRoot,
                          kMoveResizeCancel, Button1, kSourceApplication);
    }
    XPoint at;
    if (AskPosition(*window, &at)) {
        window->pendingMoves.clear();
        window->checkMoves.reset();
        window->confirmed = at;
        Believe(*window, at);
    }
    uint32 buttons = 0;
    if (state & Button3Mask) {
        buttons |= B_SECONDARY_MOUSE_BUTTON;
    }
    if (state & Button2Mask) {
        buttons |= B_TERTIARY_MOUSE_BUTTON;
    }
    fEvents->PointerButtons(BPoint(float(xRoot), float(yRoot)), buttons, window->id);
}

int X11Driver::TimerTimeout() const {
    std::optional<Clock::time_point> next;
    if (fManagerDrag >= 0) {
        next = fDragCheck;
    }
    for (const auto& [id, window] : fWindows) {
        for (const auto& check : {window.checkMoves, window.checkPlace}) {
            if (check && (!next || *check < *next)) {
                next = check;
            }
        }
    }
    if (!next) {
        return -1;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
    return int(std::max<long>(0, long(wait.count())));
}

void X11Driver::RunTimers() {
    const Clock::time_point now = Clock::now();
    if (fManagerDrag >= 0 && now >= fDragCheck) {
        Window root = None;
        Window child = None;
        int xRoot = 0;
        int yRoot = 0;
        int x = 0;
        int y = 0;
        unsigned int state = 0;
        XQueryPointer(fDisplay, fRoot, &root, &child, &xRoot, &yRoot, &x, &y, &state);
        if (!(state & Button1Mask)) {
            EndManagerDrag(xRoot, yRoot, state, false);
        } else {
            fDragCheck = now + kDragCheckInterval;
        }
    }
    for (auto& [id, window] : fWindows) {
        if (window.checkPlace && now >= *window.checkPlace) {
            window.checkPlace.reset();
            XPoint at;
            if (window.mapped && window.pendingMoves.empty() && AskPosition(window, &at)) {
                OnPosition(window, at);
            }
        }
        if (!window.checkMoves || now < *window.checkMoves) {
            continue;
        }
        // Unanswered: refused without a word, or the window manager is slow
        // (its answer, should it come, is news like any other).
        window.checkMoves.reset();
        XPoint at;
        if (!window.pendingMoves.empty() && AskPosition(window, &at)) {
            window.pendingMoves.clear();
            window.confirmed = at;
            Believe(window, at);
        }
    }
}

}  // namespace server::x11
