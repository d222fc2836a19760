// The display driver interface. A driver is the one piece that knows a real
// display (an X server) or stands in for one (the in-memory headless screen).
// The core (Server.h) keeps the window registry, stacking, activation,
// workspaces and input routing, and tells the driver what to show; the driver
// reports what the user and the window manager did through DisplayEvents.
//
// Adding a driver: implement Driver, write a create function that returns it
// (or null when its display is not available, e.g. $DISPLAY does not open),
// and list it in the bootstrap table in Drivers.cpp. The core knows no driver
// by name apart from that table.
//
// Threads: the core calls a driver with its own registry lock held (except
// Present, which runs on the drawing thread with that window's lock held and
// the registry lock free; that thread may be a player's audio thread). A driver calls DisplayEvents
// from any thread of its own (typically one display thread), never while holding a lock that its
// Driver methods take, and never runs add-on code.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "interface/GraphicsDefs.h"
#include "interface/InterfaceDefs.h"
#include "interface/Painter.h"
#include "interface/Rect.h"
#include "interface/Region.h"
#include "support/SupportDefs.h"

namespace server {

// A BWindow flag the kits set on their own pop-up windows (open menus); it
// becomes WindowDescription::popup.
constexpr uint32 kPopupWindowFlag = 0x40000000u;

// What a driver is told about a window. frame is the content area in screen
// coordinates (decoration, if any, lies outside it).
struct WindowDescription {
    std::string title;
    BRect frame;
    window_look look = B_TITLED_WINDOW_LOOK;
    window_feel feel = B_NORMAL_WINDOW_FEEL;
    uint32 flags = 0;
    uint32 workspaces = 1;
    // An open menu: shown above every other window without taking the
    // activation, and while it is shown the core sends it every pointer event
    // and key, wherever the pointer is (a driver with a real pointer grabs
    // pointer and keyboard for it, e.g. an override-redirect X window).
    bool popup = false;
    // A window the program opens beside its main one (a titled window, a
    // floating or modal one): the id of the window it belongs to, whose
    // dialog it is (the core picks it: the active window, else the main
    // one); -1 for the main window itself, menus and borderless windows. A
    // driver with a window manager keeps it with, and above, that window
    // and lets it float where windows are tiled.
    int32 parent = -1;
    // Drawn this many times larger than its frame says (1 to 4, in quarters
    // for borderless windows): frame keeps the window's own size in its own
    // units, from its top-left corner on the screen, while its pixels (the
    // backing store it presents) and its content on the screen are
    // PixelWidth() by PixelHeight(), ScreenFrame() from the same corner.
    float scale = 1;

    int32 PixelWidth() const { return pixels_for(frame.IntegerWidth() + 1, scale); }
    int32 PixelHeight() const { return pixels_for(frame.IntegerHeight() + 1, scale); }
    BRect ScreenFrame() const {
        return BRect(frame.left, frame.top, frame.left + float(PixelWidth()) - 1,
                     frame.top + float(PixelHeight()) - 1);
    }
    // A screen point in the window's own coordinates.
    BPoint WindowPoint(BPoint screen) const {
        return BPoint((screen.x - frame.left) / scale, (screen.y - frame.top) / scale);
    }
    // The pixels `units` of a window's own take at `scale` (at least one).
    static int32 pixels_for(int32 units, float scale) {
        return std::max<int32>(1, int32(double(std::max<int32>(units, 1)) * scale + 0.5));
    }
};

// An image in B_RGB32 (B, G, R, A in memory), rows without gaps.
struct Image {
    int32 width = 0;
    int32 height = 0;
    std::vector<uint32> pixels;

    uint32 At(int32 x, int32 y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    rgb_color ColorAt(int32 x, int32 y) const {
        uint32 p = At(x, y);
        return make_color(uint8(p >> 16), uint8(p >> 8), uint8(p), uint8(p >> 24));
    }
};

// The core's side, called by drivers for what happened on the display. The
// window is named by the id the core gave it; -1 means "the driver does not
// know": the core then finds the window under the pointer itself.
class DisplayEvents {
public:
    virtual ~DisplayEvents() = default;

    // screen: the pointer in screen coordinates; buttons: the state after the
    // event (B_PRIMARY_MOUSE_BUTTON etc.).
    virtual void PointerMoved(BPoint screen, uint32 buttons, int32 window = -1) = 0;
    virtual void PointerButtons(BPoint screen, uint32 buttons, int32 window = -1) = 0;
    // bytes: the UTF-8 text of the key (the unmodified character for Command
    // keys); key: a key code; rawChar: the character without modifiers.
    virtual void Key(bool down, const char* bytes, int32 key, int32 rawChar, uint32 modifiers,
                     int32 window = -1) = 0;
    virtual void ModifiersChanged(uint32 modifiers) = 0;

    // The window manager moved a window (leftTop: its content's corner),
    // resized it (the content's new width and height as BRect measures them:
    // one less than the pixel count), asked to close it, activated it, or
    // changed its workspaces; the user switched the current workspace. A
    // driver reports only what it did not ask for itself: the echoes of the
    // core's own SetFrame are not news.
    virtual void WindowMoved(int32 window, BPoint leftTop) = 0;
    virtual void WindowResized(int32 window, float width, float height) = 0;
    virtual void WindowCloseRequested(int32 window) = 0;
    virtual void WindowActivated(int32 window) = 0;
    virtual void WindowWorkspacesChanged(int32 window, uint32 workspaces) = 0;
    virtual void WorkspaceSwitched(int32 workspace) = 0;

    // The wheel turned by dx, dy notches (positive dy: down, towards the
    // user) with the pointer at screen. Goes to the window under the pointer,
    // or to the one holding the pointer capture, or to an open menu.
    virtual void PointerWheel(BPoint screen, float dx, float dy, int32 window = -1) = 0;

    // The keyboard focus went to another program or to the desktop: open
    // menus close, as a click outside them would close them (a display
    // whose pointer grab cannot see other programs' windows, e.g. X on a
    // Wayland desktop, says so only this way).
    virtual void FocusLeft() {}
    // The monitors or the screen's size changed (Driver::Monitors and
    // ScreenFrame tell the new ones): windows that no monitor shows whole
    // any more are put back on the nearest one, as when first shown.
    virtual void MonitorsChanged() {}

    // The display went away (the X server ended or the connection broke):
    // nothing is shown or heard from it again, and the driver's methods no
    // longer wait for it. Reported once.
    virtual void DisplayLost() {}
};

class Driver {
public:
    virtual ~Driver() = default;

    virtual const char* Name() const = 0;
    // Whether a person can see what this driver shows (and so answer an
    // alert); the in-memory screen answers false.
    virtual bool Seen() const { return true; }
    // The screen may change size while the program runs (a monitor
    // unplugged, a new scale on a Wayland desktop), reported through
    // MonitorsChanged; any thread, never waits for a display thread.
    virtual BRect ScreenFrame() const = 0;
    // The monitors that show parts of the screen, in screen coordinates; the
    // whole screen where the display says nothing of monitors. Called with
    // the registry lock held; never waits for a display thread.
    virtual std::vector<BRect> Monitors() const { return {ScreenFrame()}; }
    // The part of the screen windows are meant to cover, without the
    // desktop's panels and docks (X: the window manager's _NET_WORKAREA);
    // the whole screen where the display says nothing of it. Called with the
    // registry lock held; never waits for a display thread.
    virtual BRect WorkArea() const { return ScreenFrame(); }
    // The scale the display itself gives its windows (a Wayland output's:
    // its pixels per logical unit), which programs draw at unless told
    // otherwise; 0 where it gives none (X leaves it to Xft.dpi).
    virtual float SuggestedScale() const { return 0; }
    // The display's resource database as text (X: the RESOURCE_MANAGER
    // property when the connection opened), empty where there is none.
    virtual std::string Resources() const { return {}; }
    virtual int32 CountWorkspaces() const = 0;
    virtual int32 CurrentWorkspace() const = 0;
    virtual void SetCurrentWorkspace(int32 workspace) = 0;

    virtual void CreateWindow(int32 id, const WindowDescription& description) = 0;
    virtual void DestroyWindow(int32 id) = 0;
    virtual void ShowWindow(int32 id, bool shown) = 0;
    virtual void SetFrame(int32 id, BRect frame) = 0;
    virtual void SetTitle(int32 id, const char* title) = 0;
    virtual void SetWorkspaces(int32 id, uint32 workspaces) = 0;
    // Brings the window to the front of its layer and gives it the keyboard.
    virtual void Activate(int32 id) = 0;
    // The core's pointer capture (from a button press until all buttons are
    // up); a driver with a real pointer grabs it so motion outside every
    // window keeps coming.
    virtual void SetPointerCapture(int32 id, bool captured) = 0;

    // Shows the window's pixels (the whole content area at its scale; dirty:
    // the parts that changed, in those pixels). Returns once the driver
    // has taken what it needs of them, so the caller may draw over them at once; the driver shows
    // them on its own, without waiting for the display. Runs on the drawing thread with the window
    // locked; must neither allocate nor wait for a lock its own thread may hold long, once the
    // window has been presented at its size.
    virtual void Present(int32 id, const PixelSpan& pixels, const BRegion& dirty) = 0;

    // Reading back what is shown, for tests (a scaled window's pixels as it
    // drew them); a driver that cannot answers false.
    virtual bool ReadWindow(int32 id, Image* out) = 0;
    virtual bool ReadScreen(Image* out) = 0;

    // The clipboard's text, for text fields (Command+C/X/V). A driver with a
    // real display shares it with other programs (x11: the CLIPBOARD
    // selection); this default keeps it in the process. Called from window
    // threads without the registry lock; GetClipboard may wait briefly for
    // another program's answer and returns false when there is no text.
    virtual void SetClipboard(const std::string& text) {
        std::lock_guard lock(fClipboardLock);
        fClipboard = text;
        fHasClipboard = true;
    }
    virtual bool GetClipboard(std::string* text) {
        std::lock_guard lock(fClipboardLock);
        *text = fClipboard;
        return fHasClipboard;
    }

private:
    std::mutex fClipboardLock;  // guards the in-process clipboard below
    std::string fClipboard;
    bool fHasClipboard = false;
};

// One entry of the bootstrap table: create() returns null when the driver
// cannot run here.
struct DriverBootstrap {
    const char* name;
    Driver* (*create)(DisplayEvents* events);
};

// The table, in the order tried when no driver is named (Drivers.cpp).
const std::vector<DriverBootstrap>& driver_table();

}  // namespace server
