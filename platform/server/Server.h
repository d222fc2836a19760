// The window server's core: the registry of windows, the screen and its
// workspaces, stacking and activation, and input routing. It runs no add-on
// code: whatever happens reaches a window as a BMessage posted to its queue.
//
// Who calls what:
// - BWindow registers itself and reports what the program does (show, move,
//   retitle, change workspaces, present pixels), on whatever thread the
//   program calls from, with that window's lock held.
// - The driver (Driver.h) reports the display's input and the window
//   manager's doings through the DisplayEvents side, on its own thread.
// - The test robot (tests/support) uses the same input entry points as a
//   driver, and reads pixels back.
//
// Locks: one registry mutex guards everything here. Lock order: a window's
// lock, then the registry mutex, then the driver's own locks. Messages are
// posted only after the registry mutex is released.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/Driver.h"

class BLooper;
class BMessage;

namespace server {

// What the robot sees of a window: a snapshot.
struct WindowInfo {
    int32 id = -1;
    std::string title;
    BRect frame;
    window_look look = B_TITLED_WINDOW_LOOK;
    window_feel feel = B_NORMAL_WINDOW_FEEL;
    uint32 flags = 0;
    uint32 workspaces = 0;
    bool shown = false;
    bool active = false;
    float scale = 1;    // drawn this many times larger than frame
    BRect screenFrame;  // what its content covers on the screen
};

class Server final : public DisplayEvents {
public:
    // The one server of the process, with its driver chosen on first use:
    // $VU_DRIVER (headless or x11) if set, else the first driver of the
    // bootstrap table that can run (x11 when $DISPLAY opens), else headless.
    static Server& Get();

    Driver& CurrentDriver() { return *fDriver; }

    // Windows, called by BWindow. The id names the window from then on.
    int32 AddWindow(BLooper* window, const WindowDescription& description);
    void RemoveWindow(int32 id);
    void ShowWindow(int32 id, bool shown);
    // Moves and resizes; the window hears of it through B_WINDOW_MOVED
    // ("where") and B_WINDOW_RESIZED ("width", "height").
    void SetFrame(int32 id, BRect frame);
    // Before a window is first shown: a window at the dialog scale (every
    // one but borderless windows and menus) that would not fit the work area
    // of the monitor it opens on, its decoration included, is drawn at the
    // largest quarter step that fits (at least 1: ScreenPlacement.h), which
    // `scale` tells; then the window is moved, if it lies partly or wholly
    // off the monitors, just enough for its content and decoration to lie on
    // the nearest one, and its frame returned. The window hears of no move:
    // it opens there. Pop-up menus place themselves.
    BRect PlaceOnMonitors(int32 id, float* scale = nullptr);
    void SetTitle(int32 id, const char* title);
    // 0 means the current workspace. Posts B_WORKSPACES_CHANGED ("old", "new").
    void SetWorkspaces(int32 id, uint32 workspaces);
    uint32 Workspaces(int32 id);
    void Activate(int32 id);
    // Borderless windows made from now on (not menus: the program's own
    // skinned windows) are drawn `scale` times larger, 1 to 4 (clamped) in
    // quarters (rounded to the nearest). A window made before keeps its
    // scale. Any thread.
    void SetBorderlessScale(float scale);
    // The same for every other window (titled, floating and modal ones,
    // alerts, menus, the file panel): drawn at the scale, their fonts too,
    // their units (frames, positions inside them) unchanged. 1 unless told.
    void SetDialogScale(float scale);
    float DialogScale() const;
    // The scale a window so described is made with (WindowDescription::scale).
    float ScaleFor(const WindowDescription& description) const;
    // The window's pixels changed in dirty (Driver::Present).
    void Present(int32 id, const PixelSpan& pixels, const BRegion& dirty);

    // Runs `handler` on the driver's thread when the display goes away (see
    // DisplayEvents::DisplayLost), e.g. for a program to end; at once if it
    // has gone already. Any thread; once this returns, a handler it replaced
    // is not running and will not run. The handler must not block or call
    // this.
    void SetDisplayLostHandler(std::function<void()> handler);

    // Whether someone is at the screen to answer alerts: always on a display
    // a person sees; on one nobody sees (the headless screen) only while a
    // test robot drives it, from the robot's construction to its
    // destruction. An alert on an unattended screen is printed on stderr and
    // answered at once. Any thread.
    bool Attended() const;
    void AddAttendant();
    void RemoveAttendant();

    // The screen.
    BRect ScreenFrame() const;
    int32 CountWorkspaces() const;
    int32 CurrentWorkspace();
    // Posts B_WORKSPACE_ACTIVATED to every window: first ("workspace" old,
    // "active" false), then (new, true).
    void SetCurrentWorkspace(int32 workspace);
    void GetPointer(BPoint* screen, uint32* buttons);
    // Bottom to top.
    std::vector<WindowInfo> Windows();

    // DisplayEvents: input and window-manager reports.
    void PointerMoved(BPoint screen, uint32 buttons, int32 window = -1) override;
    void PointerButtons(BPoint screen, uint32 buttons, int32 window = -1) override;
    void Key(bool down, const char* bytes, int32 key, int32 rawChar, uint32 modifiers,
             int32 window = -1) override;
    void ModifiersChanged(uint32 modifiers) override;
    // The window hears of a move or resize by the window manager through
    // B_WINDOW_MOVED or B_WINDOW_RESIZED with "be:manager" true: it takes the
    // new frame from the message (no SetFrame back, that would fight the
    // user's drag).
    void WindowMoved(int32 window, BPoint leftTop) override;
    void WindowResized(int32 window, float width, float height) override;
    void WindowCloseRequested(int32 window) override;
    void WindowActivated(int32 window) override;
    void WindowWorkspacesChanged(int32 window, uint32 workspaces) override;
    void WorkspaceSwitched(int32 workspace) override;
    // Posts B_MOUSE_WHEEL_CHANGED ("where", "screen_where", "buttons",
    // "modifiers", "be:wheel_delta_x", "be:wheel_delta_y").
    void PointerWheel(BPoint screen, float dx, float dy, int32 window = -1) override;
    // Posts B_QUIT_REQUESTED to every open menu, which closes it unchosen.
    void FocusLeft() override;
    // Each window that the monitors no longer show whole is moved onto the
    // nearest (ScreenPlacement.h) and hears of it as of a move by the
    // window manager (B_WINDOW_MOVED with "be:manager").
    void MonitorsChanged() override;
    void DisplayLost() override;

private:
    struct Record;
    struct Outbox;

    Server();
    Record* Find(int32 id);
    int32 WindowAtLocked(BPoint screen);
    int32 DialogParentLocked();
    int32 PopupLocked();
    bool RouteToPopup(BPoint screen, uint32 buttons);
    bool OnCurrentWorkspace(const Record& record) const;
    void ActivateLocked(int32 id, Outbox& out, bool tellDriver);
    void ActivateTopmostLocked(Outbox& out);
    void SwitchWorkspaceLocked(int32 workspace, Outbox& out);
    void SetWorkspacesLocked(Record& record, uint32 workspaces, Outbox& out);
    void PostPointerLocked(uint32 what, int32 id, Outbox& out, int32 clicks = 0);

    std::unique_ptr<Driver> fDriver;
    std::atomic<int32> fAttendants{0};       // robots alive, any thread
    std::atomic<float> fBorderlessScale{1};  // any thread
    std::atomic<float> fDialogScale{1};      // any thread
    std::mutex fDisplayLostLock;             // guards the two below, held while the handler runs
    std::function<void()> fDisplayLostHandler;
    bool fDisplayLost = false;
    std::mutex fLock;
    std::vector<std::unique_ptr<Record>> fWindows;  // bottom to top
    int32 fNextId = 1;
    int32 fActive = -1;
    int32 fCurrentWorkspace = 0;
    // The pointer: where it is, its buttons, the window that captured it on a
    // press (until every button is up) and the window it was last over.
    BPoint fPointer;
    uint32 fButtons = 0;
    uint32 fModifiers = 0;
    int32 fCapture = -1;
    int32 fUnderPointer = -1;
    bigtime_t fLastClickTime = 0;
    BPoint fLastClickPoint;
    int32 fLastClickWindow = -1;
    int32 fClicks = 0;
};

}  // namespace server
