// BWindow: a looper with a rectangle on the screen, a tree of views and a
// backing buffer (B_RGB32) that the views draw into under the window lock.
// The window's thread (started by the first Show) runs every hook; the
// window server posts it input and window-manager news as messages:
//   B_MOUSE_DOWN/UP/MOVED  "where" (window point; rewritten to the view's
//                          point before a view hook runs), "screen_where",
//                          "buttons", "modifiers", "clicks" (down),
//                          "be:transit" (moved)
//   B_MOUSE_WHEEL_CHANGED  "where", "screen_where", "buttons", "modifiers",
//                          "be:wheel_delta_x", "be:wheel_delta_y"; to the
//                          MessageReceived of the view under the pointer
//   B_KEY_DOWN/UP          "bytes" (string), "byte" (int32), "key",
//                          "modifiers", "raw_char"
//   B_WINDOW_MOVED "where", B_WINDOW_RESIZED "width" "height" (both with
//                          "be:manager" true when the user or the window
//                          manager did it: the window takes the new frame),
//   B_WINDOW_ACTIVATED "active", B_WORKSPACES_CHANGED "old" "new",
//   B_WORKSPACE_ACTIVATED "workspace" "active", B_QUIT_REQUESTED.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/Looper.h"
#include "app/Message.h"
#include "interface/InterfaceDefs.h"
#include "interface/Rect.h"
#include "interface/Region.h"

class BMessage;
class BView;

class BWindow : public BLooper {
public:
    BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
            uint32 workspaces = B_CURRENT_WORKSPACE);
    BWindow(BRect frame, const char* title, window_type type, uint32 flags,
            uint32 workspaces = B_CURRENT_WORKSPACE);
    // Deletes the views (DetachedFromWindow runs for each). Only Quit()
    // deletes a window that runs.
    ~BWindow() override;

    // ---- hooks, on the window's thread ----
    virtual void FrameMoved(BPoint newPosition);
    virtual void FrameResized(float newWidth, float newHeight);
    virtual void WorkspacesChanged(uint32 oldWorkspaces, uint32 newWorkspaces);
    virtual void WorkspaceActivated(int32 workspace, bool active);
    virtual void WindowActivated(bool active);
    bool QuitRequested() override;
    void MessageReceived(BMessage* message) override;
    // Routes input to views (shortcuts first, keys to the focus view) and the
    // server's news to the hooks above; everything else as BLooper does.
    void DispatchMessage(BMessage* message, BHandler* target) override;

    // ---- showing and quitting ----
    // The first Show starts the window's thread. Show and Hide nest. A window
    // first shown partly or wholly off the monitors (a position saved on a
    // monitor since unplugged) opens moved just enough to lie on the nearest
    // one; FrameMoved does not hear of that, and Frame() says where it is.
    virtual void Show();
    virtual void Hide();
    bool IsHidden() const;
    void Quit() override;

    // ---- the frame, in screen coordinates (the content area) ----
    BRect Frame() const { return fFrame; }
    BRect Bounds() const { return BRect(0, 0, fFrame.Width(), fFrame.Height()); }
    void MoveBy(float dx, float dy);
    void MoveTo(BPoint where);
    void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
    // B_NOT_RESIZABLE stops the user, not the program.
    void ResizeBy(float dw, float dh);
    void ResizeTo(float width, float height);
    // A window may be drawn larger than its frame says (a borderless window
    // when the program asked the server for that): Scale() pixels of its
    // backing store and of the screen across and down for each of its own
    // units. Frame() keeps the window's own size from its top-left corner on
    // the screen; its views keep their own units and draw at the scale
    // (BView::SetDrawsInPixels for one that draws the pixels themselves);
    // points convert through the scale.
    float Scale() const { return fScale; }
    BPoint ConvertToScreen(BPoint point) const {
        return fFrame.LeftTop() + BPoint(point.x * fScale, point.y * fScale);
    }
    BPoint ConvertFromScreen(BPoint point) const {
        const BPoint offset = point - fFrame.LeftTop();
        return BPoint(offset.x / fScale, offset.y / fScale);
    }

    // ---- what it is ----
    const char* Title() const { return fTitle.c_str(); }
    void SetTitle(const char* title);
    window_look Look() const { return fLook; }
    window_feel Feel() const { return fFeel; }
    uint32 Flags() const { return fFlags; }
    void SetFlags(uint32 flags) { fFlags = flags; }
    uint32 Workspaces() const;
    void SetWorkspaces(uint32 workspaces);
    void Activate(bool active = true);
    bool IsActive() const;

    // ---- views ----
    void AddChild(BView* child, BView* before = nullptr);
    bool RemoveChild(BView* child);
    int32 CountChildren() const;
    BView* ChildAt(int32 index) const;
    BView* FindView(const char* name) const;
    BView* FindView(BPoint point) const;  // the deepest view there, window coordinates
    BView* CurrentFocus() const { return fFocus; }
    // Moves the keyboard focus to the next (or previous) B_NAVIGABLE view.
    virtual void NavigateFocus(bool backward);
    // The button that Enter invokes, whichever view has the focus but a text
    // field (Enter commits the field).
    void SetDefaultButton(BView* button) { fDefaultButton = button; }
    BView* DefaultButton() const { return fDefaultButton; }
    // Runs the pending update now, on the window's thread.
    void UpdateIfNeeded();

    // ---- pulses ----
    // Pulse() reaches every view with B_PULSE_NEEDED at this period (0: none),
    // from the looper's timer on the clock of kernel/Clock.h.
    void SetPulseRate(bigtime_t rate);
    bigtime_t PulseRate() const { return fPulseRate; }

    // ---- shortcuts ----
    // Command (= Ctrl) + key posts a copy of the message to the target (null:
    // the window). The window owns the message.
    void AddShortcut(uint32 key, uint32 modifiers, BMessage* message);
    void AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target);
    void RemoveShortcut(uint32 key, uint32 modifiers);
    bool HasShortcut(uint32 key, uint32 modifiers) const;

    // The server's name for this window.
    int32 ServerId() const { return fServerId; }

protected:
    bigtime_t NextTimerDeadline() override;
    void TimerExpired() override;

private:
    friend class BView;
    struct Root;
    struct Shortcut {
        uint32 key;
        uint32 modifiers;
        std::unique_ptr<BMessage> message;
        BHandler* target;
    };

    void Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
              uint32 workspaces);
    void ViewAttached(BView* view);
    void ViewDetached(BView* view);
    void MouseMaskChanged(BView* view);
    void ResizeBuffer();
    void ApplySize(float width, float height);
    void TakeManagerSize(float width, float height);
    void DrawUpdate();
    void DrawTree(BView* view, BRect update);
    void FlushDrawing();
    void DispatchMouse(BMessage* message);
    void DispatchWheel(BMessage* message);
    void DispatchKey(BMessage* message);
    bool HandleShortcut(BMessage* message);
    void KeyNotUsed(const char* bytes, int32 numBytes);
    void PulseTree(BView* view);
    void ActivateTree(BView* view, bool active);

    std::string fTitle;
    BRect fFrame;
    window_look fLook = B_TITLED_WINDOW_LOOK;
    window_feel fFeel = B_NORMAL_WINDOW_FEEL;
    uint32 fFlags = 0;
    int32 fServerId = -1;
    float fScale = 1;  // set at construction; smaller at the first Show where it would not fit
    bool fRunning = false;
    int32 fShowLevel = 1;               // shown while not above 0
    bool fPlaced = false;               // moved onto the monitors when first shown
    std::atomic<bool> fActive = false;  // written on the window thread, read anywhere

    std::unique_ptr<Root> fRoot;
    BView* fTopView = nullptr;
    BView* fFocus = nullptr;
    BView* fDefaultButton = nullptr;
    BView* fMouseView = nullptr;        // the view the pointer was last over
    BView* fCaptureView = nullptr;      // holds a pointer mouse mask during a press
    std::vector<BView*> fPointerViews;  // lasting B_POINTER_EVENTS masks

    std::vector<uint32> fBuffer;
    int32 fBufferWidth = 0;
    int32 fBufferHeight = 0;
    BRect fUpdate;  // invalid rectangles, waiting for the update message
    bool fUpdatePending = false;
    BRect fUpdateClip;  // while an update draws
    BRegion fDirty;     // drawn since the last flush

    bigtime_t fPulseRate = 500000;
    bigtime_t fNextPulse = -1;
    std::vector<std::unique_ptr<Shortcut>> fShortcuts;
};
