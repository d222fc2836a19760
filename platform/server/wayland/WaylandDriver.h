// The wayland display driver: windows as Wayland surfaces through
// libwayland-client, chosen where $WAYLAND_DISPLAY (or the default socket)
// connects.
//
// What each window becomes:
// - the borderless main window (the meter): a wlr layer surface where the
//   compositor offers the layer shell (sway, KDE, Hyprland): a desktop widget
//   in the top layer anchored to the output's top left corner with margins,
//   so its saved position is honoured and a drag moves it by its margins;
//   it takes the keyboard on demand (a click), so its shortcuts work.
//   Elsewhere (GNOME, weston) an xdg toplevel without decorations: no
//   position can be set or read there, so it opens where the compositor puts
//   it and a drag is the compositor's (xdg_toplevel.move on the press).
// - titled, floating and modal windows: xdg toplevels with the compositor's
//   decorations where it offers them (xdg-decoration), else with the classic
//   tab and frame of our own drawn around them (the tab moves the window, its
//   box closes it); children of their parent (set_parent) when that is a
//   toplevel;
// - menus: xdg popups of the window they opened from, grabbing the pointer
//   and keyboard; a click outside dismisses them (popup_done).
// Pixels and places: the screen is measured in the output's pixels, as an
// X screen is (the compositor's logical units times the output's scale:
// xdg-output's logical size against the mode, else the whole scale
// wl_output gives, else fractional-scale-v1's), and the driver suggests that
// scale for the program's windows (SuggestedScale): they draw at it, their
// pixels go to the compositor as they are, and the viewporter shows them at
// their logical size, one pixel of theirs to one of the output's, so text and
// needles are sharp at 1.5 or 2.
//
// Threads: as in the x11 driver, one display thread owns the connection and
// makes every libwayland call; the Driver methods queue tasks for it and
// wake it through an eventfd. Present copies the frame into the window's
// FrameMailbox, found in a table read without a lock, and wakes the display
// thread: it never waits and allocates only when the window's size changed.
// The display thread reports to the core through DisplayEvents holding none
// of the driver's locks.
//
// Sections: WaylandDriver.cpp (connection, globals, outputs, the loop, the
// Driver methods), WaylandWindows.cpp (roles, configure, drawing, moves),
// WaylandInput.cpp (seat, pointer, keyboard), WaylandBuffers.cpp.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/DisplayTasks.h"
#include "server/Driver.h"
#include "server/wayland/LockFreeTable.h"
#include "server/wayland/WaylandBuffers.h"

struct wl_buffer;
struct wl_callback;
struct wl_compositor;
struct wl_cursor_theme;
struct wl_display;
struct wl_keyboard;
struct wl_output;
struct wl_pointer;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_surface;
struct wp_fractional_scale_manager_v1;
struct wp_fractional_scale_v1;
struct wp_viewport;
struct wp_viewporter;
struct xdg_popup;
struct xdg_surface;
struct xdg_toplevel;
struct xdg_wm_base;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;
struct zxdg_decoration_manager_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct zxdg_toplevel_decoration_v1;
struct zwp_relative_pointer_manager_v1;
struct zwp_relative_pointer_v1;

namespace server::wayland {

class WaylandDriver final : public Driver {
public:
    // Null when no compositor answers, or it lacks what every window needs
    // (wl_compositor, wl_shm, xdg_wm_base).
    static WaylandDriver* Open(DisplayEvents* events);
    ~WaylandDriver() override;

    const char* Name() const override { return "wayland"; }
    bool Seen() const override { return !fLost.load(); }
    BRect ScreenFrame() const override;
    std::vector<BRect> Monitors() const override;
    int32 CountWorkspaces() const override { return 1; }
    int32 CurrentWorkspace() const override { return 0; }
    void SetCurrentWorkspace(int32) override {}

    void CreateWindow(int32 id, const WindowDescription& description) override;
    void DestroyWindow(int32 id) override;
    void ShowWindow(int32 id, bool shown) override;
    void SetFrame(int32 id, BRect frame) override;
    void SetTitle(int32 id, const char* title) override;
    void SetWorkspaces(int32, uint32) override {}
    void Activate(int32) override {}
    void SetPointerCapture(int32, bool) override {}
    void Present(int32 id, const PixelSpan& pixels, const BRegion& dirty) override;
    // The window's last frame as drawn, its scale times larger, once the
    // compositor took the window's role and a frame went to it (false
    // before, and for a window the compositor refused).
    bool ReadWindow(int32 id, Image* out) override;
    bool ReadScreen(Image*) override { return false; }

    float SuggestedScale() const override {
        return fSuggestedScale.load(std::memory_order_relaxed);
    }
    // Whether the compositor offers the layer shell (for reports and tests).
    bool HasLayerShell() const { return fHasLayerShell.load(); }

    // Display thread: the listeners' entry points (WaylandDriver.cpp and the
    // others), public for the C callbacks.
    struct Output {
        uint32 name = 0;
        wl_output* output = nullptr;
        zxdg_output_v1* xdgOutput = nullptr;
        int32 scale = 1;
        BRect pixels;   // the mode at its place, in output pixels
        BRect logical;  // as xdg-output gives it, invalid until then
    };
    struct Window;
    void OnGlobal(wl_registry* registry, uint32 name, const char* interface, uint32 version);
    void OnGlobalRemoved(uint32 name);
    void OnOutputsChanged();
    Window* FindSurface(wl_surface* surface);
    void OnToplevelConfigure(Window& window, int32 width, int32 height);
    void OnToplevelClose(Window& window);
    void OnXdgSurfaceConfigure(Window& window, uint32 serial);
    void OnLayerConfigure(Window& window, uint32 serial, uint32 width, uint32 height);
    void OnLayerClosed(Window& window);
    void OnPopupConfigure(Window& window, int32 x, int32 y);
    void OnPopupDone(Window& window);
    void OnPreferredScale(Window& window, double scale);
    void OnSurfaceOutput(Window& window, wl_output* output, bool entered);
    void OnOriginApplied(Window& window, wl_callback* callback);
    void OnSeatCapabilities(uint32 capabilities);
    void OnPointerEnter(uint32 serial, wl_surface* surface, double x, double y);
    void OnPointerLeave(wl_surface* surface);
    void OnPointerMotion(double x, double y);
    void OnPointerButton(uint32 serial, uint32 button, bool pressed);
    void OnPointerAxis(uint32 axis, double value);
    void OnPointerDiscrete(uint32 axis, int32 notches);
    void OnRelativeMotion(double dx, double dy);
    void OnKeymap(int fd, uint32 size);
    void OnKeyboardEnter(uint32 serial, wl_surface* surface);
    void OnKeyboardLeave(wl_surface* surface);
    void OnKey(uint32 serial, uint32 key, bool pressed);
    void OnRepeatInfo(int32 rate, int32 delay);
    void OnModifiers(uint32 depressed, uint32 latched, uint32 locked, uint32 group);

    Output* FindOutput(wl_output* output);
    std::vector<Output> fOutputs;  // display thread

    // The globals (display thread, once Open has bound them).
    wl_display* fDisplay = nullptr;
    wl_registry* fRegistry = nullptr;
    wl_compositor* fCompositor = nullptr;
    wl_shm* fShm = nullptr;
    xdg_wm_base* fWmBase = nullptr;
    wl_seat* fSeat = nullptr;
    zwlr_layer_shell_v1* fLayerShell = nullptr;
    uint32 fLayerShellVersion = 0;
    zxdg_decoration_manager_v1* fDecorations = nullptr;
    wp_viewporter* fViewporter = nullptr;
    wp_fractional_scale_manager_v1* fFractionalScale = nullptr;
    zxdg_output_manager_v1* fOutputManager = nullptr;
    zwp_relative_pointer_manager_v1* fRelativePointers = nullptr;

private:
    WaylandDriver(wl_display* display, DisplayEvents* events);
    bool Start();
    void DestroyGlobals();
    void Post(std::function<void()> task);
    void Wake();
    void Run();
    void Lost();

    // WaylandWindows.cpp, display thread.
    Window* Find(int32 id);
    void DoCreate(int32 id, const WindowDescription& description,
                  std::shared_ptr<FrameMailbox> frames);
    void DoDestroy(int32 id);
    void Release(Window& window);
    void DoShow(int32 id, bool shown);
    void DoSetFrame(int32 id, BRect frame);
    void MakeRoles(Window& window);
    void DropRoles(Window& window);
    void MakeToplevel(Window& window);
    void MakeLayerSurface(Window& window);
    void MakePopup(Window& window);
    void SetSizeLimits(Window& window);
    void SetMargins(Window& window);
    void DrawFrames();
    void Draw(Window& window, const FrameMailbox::Frame& frame);
    // A decorated window's frame and tab around its content (the content's
    // frame itself otherwise), in screen coordinates.
    BRect Outer(const Window& window) const;
    int32 LogicalWidth(const Window& window) const;
    int32 LogicalHeight(const Window& window) const;
    int32 ToLogical(float screen) const;
    BPoint ScreenPoint(const Window& window, double x, double y) const;

    // WaylandInput.cpp, display thread.
    // A held key repeats as the compositor says (repeat_info): the poll's
    // timeout until the next repeat (-1: none), and the repeat when due.
    int RepeatTimeout() const;
    void RunRepeat();
    void WatchSeat();
    void ReportPointer();
    bool OnDecoration(uint32 serial, uint32 bit, bool pressed);
    void EndCompositorMove();

    DisplayEvents* const fEvents;
    DisplayTasks fTasks;  // the core's threads' tasks, and the display thread's wake-up

    LockFreeTable<FrameMailbox> fFrames;  // by window id, for Present

    std::atomic<bool> fLost{false};
    std::atomic<bool> fHasLayerShell{false};
    std::atomic<float> fSuggestedScale{1};  // fScreenScale, for the core's threads
    // Display thread: screen units (output pixels) per logical unit.
    double fScreenScale = 1;
    bool fScaleFromOutputs = false;  // xdg-output or wl_output said it
    mutable std::mutex fScreenLock;  // guards the two below: written on the display thread
    BRect fScreen = BRect(0, 0, 1919, 1079);
    std::vector<BRect> fMonitors;

    // Display thread only.
    std::map<int32, std::unique_ptr<Window>> fWindows;
    wl_pointer* fPointer = nullptr;
    zwp_relative_pointer_v1* fRelativePointer = nullptr;
    wl_keyboard* fKeyboard = nullptr;
    wl_cursor_theme* fCursorTheme = nullptr;
    wl_surface* fCursorSurface = nullptr;
    int32 fPointerWindow = -1;  // the window the pointer is over
    BPoint fPointerAt;          // in the screen's coordinates
    uint32 fButtons = 0;
    uint32 fLastSerial = 0;   // of the last press or key, for grabs and moves
    uint32 fPressSerial = 0;  // of the primary button's press
    int32 fPressWindow = -1;  // the window it went down on, while it is down
    // A layer surface moved while a button is held down on it: the
    // compositor may give positions relative to where it was at the press
    // (sway does) or to where it is now, so the pointer follows its own
    // motion from the press (relative-pointer's, else the surface's
    // positions against its place at the press).
    bool fDragging = false;
    BPoint fPressOrigin;
    int32 fCompositorMove = -1;  // the window the compositor is moving
    int32 fLastInput = -1;       // the window that last had a press or key: menus open from it
    bool fSeatDiscrete = false;  // the compositor gives the wheel's steps
    int32 fKeyboardWindow = -1;
    xkb_context* fXkb = nullptr;
    xkb_keymap* fKeymap = nullptr;
    xkb_state* fKeyState = nullptr;
    uint32 fModifiers = 0;
    // The key held down, repeated every fRepeatInterval after fRepeatDelay
    // (none when the rate is 0).
    struct HeldKey {
        int32 window = -1;
        uint32 key = 0;
        std::string bytes;
        int32 rawChar = 0;
    };
    HeldKey fHeld;
    std::chrono::steady_clock::time_point fNextRepeat;
    std::chrono::milliseconds fRepeatDelay{600};
    std::chrono::milliseconds fRepeatInterval{40};  // 25 a second
    bool fRepeats = true;

    std::thread fThread;  // last: starts once everything above is ready
};

}  // namespace server::wayland
