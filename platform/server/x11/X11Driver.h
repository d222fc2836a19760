// The x11 display driver: real windows on an X server through Xlib, pixels
// through MIT-SHM (XPutImage where SHM cannot be used).
//
// Threads: one display thread owns the X connection and makes every Xlib
// call (so XInitThreads is not needed). The Driver methods run on the core's
// threads with the registry lock held: they never wait for the display
// thread, they queue a task and wake its poll loop through an eventfd.
// Present hands the frame to the window's surface (X11Surface.h) and wakes
// the display thread, which puts it; it never waits for a lock or for the
// server, so a player's audio thread can present: it finds the surface in a
// table it reads without a lock. ReadWindow, ReadScreen and
// GetClipboard wait for the display thread, and are only called without the
// registry lock. The display thread sleeps until a task or a frame comes or
// the server sends something; it reports to the core through DisplayEvents
// holding none of the driver's locks, and never runs add-on code.
//
// Sections of the implementation: X11Driver.cpp (start, the task queue, the
// poll loop, the Driver methods), X11Windows.cpp (windows, hints, workspaces
// on the display thread), X11Events.cpp (X events to DisplayEvents),
// X11Frames.cpp (where a window really is: the server's reports, our moves'
// echoes, the window manager's moves and drags), X11Clipboard.cpp (the
// CLIPBOARD selection), X11Monitors.cpp (RandR's monitors).
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/DisplayTasks.h"
#include "server/Driver.h"
#include "server/x11/X11Atoms.h"
#include "server/x11/X11Surface.h"

namespace server::x11 {

class X11Driver final : public Driver {
public:
    // Null when no display opens or its screen has no 24-bit TrueColor
    // visual with the B,G,R,A byte order of our pixels.
    static X11Driver* Open(DisplayEvents* events);
    ~X11Driver() override;

    const char* Name() const override { return "x11"; }
    // Nobody sees a display that went away.
    bool Seen() const override { return !fLost.load(); }
    BRect ScreenFrame() const override;
    std::vector<BRect> Monitors() const override;
    BRect WorkArea() const override;
    std::string Resources() const override { return fResources; }
    int32 CountWorkspaces() const override;
    int32 CurrentWorkspace() const override;
    void SetCurrentWorkspace(int32 workspace) override;

    void CreateWindow(int32 id, const WindowDescription& description) override;
    void DestroyWindow(int32 id) override;
    void ShowWindow(int32 id, bool shown) override;
    void SetFrame(int32 id, BRect frame) override;
    void SetTitle(int32 id, const char* title) override;
    void SetWorkspaces(int32 id, uint32 workspaces) override;
    void Activate(int32 id) override;
    void SetPointerCapture(int32 id, bool captured) override;
    void Present(int32 id, const PixelSpan& pixels, const BRegion& dirty) override;
    bool ReadWindow(int32 id, Image* out) override;
    bool ReadScreen(Image* out) override;
    void SetClipboard(const std::string& text) override;
    bool GetClipboard(std::string* text) override;

    // Whether frames go through MIT-SHM (for benchmarks and reports).
    bool UsesShm() const { return fShm; }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kPlaceSettleTime = std::chrono::milliseconds(250);

    // A content size in pixels.
    struct Size {
        int width = 0;
        int height = 0;
        bool operator==(const Size&) const = default;
    };

    // A window as the display thread knows it.
    struct XWindow {
        int32 id = -1;
        Window xid = None;
        Window parent = None;  // the window manager's frame once reparented
        XIC inputContext = nullptr;
        WindowDescription description;
        bool mapped = false;
        bool wantFocus = false;
        bool menu = false;
        // The frame in description is the one the core believes: ours until
        // the server says otherwise (X11Frames.cpp).
        std::deque<XPoint> pendingMoves;  // our moves the server has not echoed
        XPoint confirmed = {};            // the last position the server reported
        // When to ask the server where the window is, should our moves not
        // have been echoed by then (a window manager that refuses a move
        // without a word); none while nothing is pending.
        std::optional<Clock::time_point> checkMoves;
        // When to ask where the window is after it was mapped.
        std::optional<Clock::time_point> checkPlace;
        std::deque<Size> pendingSizes;  // our resizes the server has not echoed
        Size confirmedSize;             // the last size the server reported
        std::shared_ptr<Surface> surface;
    };

    X11Driver(Display* display, Visual* visual, DisplayEvents* events);
    void Post(std::function<void()> task);
    void Wake();
    void Run();
    // Display thread, once the connection broke: says so once, lets go of
    // every window's waiters and tells the core; then drops every task until
    // the driver goes.
    void ConnectionLost();
    static void OnIOErrorExit(Display* display, void* driver);
    // Display thread: every event that has arrived; every surface's newest
    // frame put where the server is free for it; all frames handed over so
    // far put and taken by the server.
    void DrainEvents();
    void PutFrames();
    void Settle();
    // The core's threads, holding fSurfacesLock: publishes fSurfaces anew for
    // Present, and frees the tables no Present can still be reading.
    void PublishSurfaces();

    // X11Windows.cpp, display thread.
    XWindow* Find(int32 id);
    XWindow* FindX(Window xid);
    void DoCreate(int32 id, const WindowDescription& description, std::shared_ptr<Surface> surface);
    void DoDestroy(int32 id);
    void DoShow(int32 id, bool shown);
    void DoSetFrame(int32 id, BRect frame);
    void DoSetWorkspaces(int32 id, uint32 workspaces);
    void DoActivate(int32 id);
    void DoCapture(int32 id, bool captured);
    // (Re)takes the pointer for the open menu, fMenuGrab.
    void GrabForMenu();
    void SetSizeHints(const XWindow& window);
    Window DialogOwner(const WindowDescription& description) const;
    // Whether a window manager runs (fManaged, fManagerCheck), then its
    // desktops.
    void ReadManager();
    void ReadDesktops();
    Window ActiveXid() const;

    // X11Events.cpp, display thread.
    void HandleEvent(XEvent& event);
    void OnButton(XButtonEvent& event, bool press);
    void OnMotion(XMotionEvent& event);
    void OnKey(XKeyEvent& event, bool press);
    void OnConfiguredSize(XWindow& window, Size size);
    void OnFocusOut(XFocusChangeEvent& event);
    void OnProperty(XPropertyEvent& event);
    void OnClientMessage(XClientMessageEvent& event);

    // X11Frames.cpp, display thread.
    void OnConfigure(XConfigureEvent& event);
    // The server told where the window is (its position in root
    // coordinates): our move's echo, one on the way to our last, or news.
    void OnPosition(XWindow& window, XPoint at);
    // Where the window is by an input event on it (root position minus the
    // position in the window): a press always re-syncs the frame, other
    // events only while none of our moves is on its way.
    void OnInputAt(XWindow& window, int xRoot, int yRoot, int x, int y, bool press);
    // The server's word is the truth: the core hears of a position that is
    // not the one it believes.
    void Believe(XWindow& window, XPoint at);
    // The window's position in root coordinates, asked of the server.
    bool AskPosition(const XWindow& window, XPoint* at);
    void MoveWindow(XWindow& window, BRect old, BRect frame, bool resized);
    // A program move while the primary button is held down on the window
    // is a drag: handed to the window manager where it offers that.
    bool ManagerDrags(const XWindow& window) const;
    void StartManagerDrag(XWindow& window);
    void EndManagerDrag(int xRoot, int yRoot, unsigned int state, bool released);
    void ReadManagerFeatures();
    // The poll's timeout for what is awaited (-1: nothing), and the checks
    // that are due.
    int TimerTimeout() const;
    void RunTimers();

    // X11Monitors.cpp, display thread (WatchMonitors: before it starts).
    void WatchMonitors();
    void ReadMonitors();
    // The window manager's work area of the current desktop (_NET_WORKAREA).
    void ReadWorkArea();
    bool OnScreenChange(XEvent& event);  // true: it was RandR's news

    // X11Clipboard.cpp, display thread.
    void OnSelectionRequest(XSelectionRequestEvent& event);
    void OnSelectionNotify(XSelectionEvent& event);
    void AnswerClipboard(bool ok, std::string text);

    Display* const fDisplay;
    Visual* const fVisual;
    DisplayEvents* const fEvents;
    const std::string fResources;  // XResourceManagerString at the start
    DisplayTasks fTasks;           // the core's threads' tasks, and the display thread's wake-up

    // The surfaces by window id. The map is the core's threads' (under
    // fSurfacesLock); Present reads a copy of it that never changes once
    // published in fTable, counted in fPresenting while it does. A table
    // replaced goes to fRetired and is freed once fPresenting was seen at zero
    // after the replacement (see PublishSurfaces for why that is safe).
    struct SurfaceTable {
        std::vector<std::pair<int32, std::shared_ptr<Surface>>> entries;  // by id
        Surface* Find(int32 id) const;
    };
    std::mutex fSurfacesLock;  // guards fSurfaces, fRetired (the map, not the surfaces)
    std::map<int32, std::shared_ptr<Surface>> fSurfaces;
    std::vector<std::unique_ptr<SurfaceTable>> fRetired;
    std::atomic<SurfaceTable*> fTable{nullptr};
    std::atomic<int32> fPresenting{0};

    // Written by the display thread, read by the core's threads.
    std::atomic<bool> fLost{false};  // the connection broke
    std::atomic<int32> fWorkspaceCount{1};
    std::atomic<int32> fCurrentWorkspace{0};

    // The clipboard: the text we offer (guarded by fClipboardLock with the
    // request state below); GetClipboard callers take fClipboardCallLock so
    // one request is in flight at a time.
    std::mutex fClipboardCallLock;
    std::mutex fClipboardLock;
    std::condition_variable fClipboardAnswered;
    std::string fClipboardText;
    bool fClipboardOwned = false;
    uint64 fClipboardAsked = 0;
    uint64 fClipboardDone = 0;
    bool fClipboardOk = false;
    std::string fClipboardReply;

    // The screen's size and the monitors as RandR lists them (empty: the
    // whole screen is one), written by the display thread and read by the
    // core's threads.
    mutable std::mutex fMonitorsLock;
    BRect fScreen;
    std::vector<BRect> fMonitors;
    BRect fWorkArea;  // the window manager's for the current desktop; invalid: none said

    // Display thread only (set before the thread starts).
    Atoms fAtoms = {};
    Window fRoot = None;
    Colormap fColormap = None;
    bool fOwnColormap = false;  // created for a visual that is not the default
    GC fGC = nullptr;
    bool fShm = false;
    int fShmCompletion = -1;  // the event type of a SHM completion
    int fRandrEvents = -1;    // RandR's first event type; -1 without RandR 1.5
    XIM fInputMethod = nullptr;
    Window fHelper = None;        // unmapped: owns the clipboard selection
    bool fManaged = false;        // a window manager runs
    Window fManagerCheck = None;  // ... and this is its EWMH check window
    Window fMenuGrab = None;      // the shown pop-up menu that holds the pointer
    bool fDesktops = false;       // ... and it offers EWMH desktops
    bool fManagerMoves = false;   // ... and moves windows on request (_NET_WM_MOVERESIZE)
    // The primary button held down on one of our windows (where, in root
    // coordinates), and the window whose drag the window manager carries.
    struct Press {
        int32 id = -1;
        int xRoot = 0;
        int yRoot = 0;
    };
    Press fPrimary;
    int32 fManagerDrag = -1;
    Clock::time_point fDragCheck;  // when to look whether the button is still down
    int32 fActive = -1;
    Time fLastTime = CurrentTime;  // of the last input event, for the selection
    std::map<int32, XWindow> fWindows;
    std::unordered_map<Window, int32> fByXid;

    std::thread fThread;  // last: starts once everything above is ready
};

}  // namespace server::x11
