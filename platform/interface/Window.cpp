// BWindow: construction, the frame, showing and quitting, the view tree, the
// backing buffer and its updates, pulses. Input is in WindowInput.cpp.
#include "interface/Window.h"

#include <algorithm>

#include "app/Message.h"
#include "interface/View.h"
#include "interface/ViewRoot.h"
#include "kernel/OS.h"
#include "server/Server.h"
#include "support/SupportDefs.h"

namespace {

// Posted to itself by a window when part of it needs drawing.
constexpr uint32 kWindowUpdate = four_cc("_WUP");

// The bounding rectangle of both, with an invalid one counting as empty. Two distant areas such as
// (0, 0, 9, 9) and (20, 20, 29, 29) become (0, 0, 29, 29), so an update may redraw more than was
// asked for.
BRect unite(BRect a, BRect b) {
    if (!a.IsValid()) {
        return b;
    }
    if (!b.IsValid()) {
        return a;
    }
    return a | b;
}

server::Server& the_server() {
    return server::Server::Get();
}

}  // namespace

// The window as its views' drawing target: the backing buffer.
struct BWindow::Root final : ViewRoot {
    explicit Root(BWindow* window) : fWindow(window) {}

    BWindow* Window() override { return fWindow; }
    PixelSpan Span() override {
        PixelSpan span;
        span.bits = reinterpret_cast<uint8*>(fWindow->fBuffer.data());
        span.width = fWindow->fBufferWidth;
        span.height = fWindow->fBufferHeight;
        span.bytes_per_row = fWindow->fBufferWidth * 4;
        return span;
    }
    BRect UpdateClip() override { return fWindow->fUpdateClip; }
    void Invalidate(BRect rect) override {
        fWindow->fUpdate = unite(fWindow->fUpdate, rect);
        if (!fWindow->fUpdatePending) {
            fWindow->fUpdatePending = true;
            fWindow->PostMessage(kWindowUpdate);
        }
    }
    void Drawn(BRect rect) override { fWindow->fDirty.Include(rect); }
    void Drawn(const BRegion& region) override { fWindow->fDirty.Include(&region); }
    void Flush() override { fWindow->FlushDrawing(); }
    BPoint ScreenOrigin() override { return fWindow->fFrame.LeftTop(); }
    float ScreenScale() override { return fWindow->fScale; }

    BWindow* fWindow;
};

// ---- construction --------------------------------------------------------

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                 uint32 workspaces)
    : BLooper(title) {
    Init(frame, title, look, feel, flags, workspaces);
}

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspaces)
    : BLooper(title) {
    // These two values stand for each type without a case below.
    window_look look = B_TITLED_WINDOW_LOOK;
    window_feel feel = B_NORMAL_WINDOW_FEEL;
    switch (type) {
        case B_DOCUMENT_WINDOW:
            look = B_DOCUMENT_WINDOW_LOOK;
            break;
        case B_MODAL_WINDOW:
            look = B_MODAL_WINDOW_LOOK;
            feel = B_MODAL_APP_WINDOW_FEEL;
            break;
        case B_FLOATING_WINDOW:
            look = B_FLOATING_WINDOW_LOOK;
            feel = B_FLOATING_APP_WINDOW_FEEL;
            break;
        case B_BORDERED_WINDOW:
            look = B_BORDERED_WINDOW_LOOK;
            break;
        default:
            break;
    }
    Init(frame, title, look, feel, flags, workspaces);
}

void BWindow::Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                   uint32 workspaces) {
    fTitle = title ? title : "";
    fFrame = frame;
    fLook = look;
    fFeel = feel;
    fFlags = flags;
    fRoot = std::make_unique<Root>(this);
    fTopView = new BView(Bounds(), "top view", B_FOLLOW_ALL, B_WILL_DRAW);
    fTopView->fTopLevel = true;
    fTopView->SetViewColor(255, 255, 255);
    fTopView->SetRoot(fRoot.get());
    AddHandler(fTopView);
    fTopView->SetNextHandler(this);

    server::WindowDescription description;
    description.title = fTitle;
    description.frame = frame;
    description.look = look;
    description.feel = feel;
    description.flags = flags;
    description.workspaces = workspaces;
    description.popup = (flags & server::kPopupWindowFlag) != 0;
    description.scale = the_server().ScaleFor(description);
    fScale = description.scale;
    ResizeBuffer();
    fServerId = the_server().AddWindow(this, description);
}

// The server lets go of the window before its views and buffer disappear. After Quit the id is
// already -1 and this step is skipped.
BWindow::~BWindow() {
    if (fServerId >= 0) {
        the_server().RemoveWindow(fServerId);
        fServerId = -1;
    }
    // Each child is detached while the window is still whole, so that ViewDetached can clear the
    // pointers to it before it is deleted. Going from the end avoids shifting the remaining
    // children.
    while (fTopView->CountChildren() > 0) {
        BView* child = fTopView->ChildAt(fTopView->CountChildren() - 1);
        fTopView->RemoveChild(child);
        delete child;
    }
    RemoveHandler(fTopView);
    delete fTopView;
}

// ---- hooks: the defaults do nothing --------------------------------------

void BWindow::FrameMoved(BPoint) {}
void BWindow::FrameResized(float, float) {}
void BWindow::WorkspacesChanged(uint32, uint32) {}
void BWindow::WorkspaceActivated(int32, bool) {}
void BWindow::WindowActivated(bool) {}
bool BWindow::QuitRequested() {
    return true;
}
void BWindow::MessageReceived(BMessage* message) {
    BLooper::MessageReceived(message);
}

// ---- showing and quitting ------------------------------------------------

void BWindow::Show() {
    Lock();
    if (--fShowLevel == 0) {
        if (!fPlaced) {
            // Where the program put it, unless that is off the monitors, and
            // at a scale at which it fits the one it opens on.
            fPlaced = true;
            float scale = fScale;
            BRect placed = the_server().PlaceOnMonitors(fServerId, &scale);
            if (placed.IsValid()) {
                fFrame.OffsetTo(placed.LeftTop());
            }
            if (scale != fScale) {
                fScale = scale;
                ResizeBuffer();
            }
        }
        the_server().ShowWindow(fServerId, true);
        fTopView->Invalidate();
    }
    Unlock();
    if (!fRunning) {
        fRunning = true;
        Run();
    }
}

void BWindow::Hide() {
    Lock();
    if (fShowLevel++ == 0) {
        the_server().ShowWindow(fServerId, false);
    }
    Unlock();
}

bool BWindow::IsHidden() const {
    return fShowLevel > 0;
}

// Takes the window off the display first, and clears the id so that the destructor does not remove
// it twice. BLooper::Quit comes last because it ends the looper, and the object with it.
void BWindow::Quit() {
    if (fServerId >= 0) {
        the_server().RemoveWindow(fServerId);
        fServerId = -1;
    }
    BLooper::Quit();
}

// ---- the frame -----------------------------------------------------------

void BWindow::MoveBy(float dx, float dy) {
    MoveTo(fFrame.LeftTop() + BPoint(dx, dy));
}

// An unchanged position returns early, which spares the server a needless request.
void BWindow::MoveTo(BPoint where) {
    if (where == fFrame.LeftTop()) {
        return;
    }
    fFrame.OffsetTo(where);
    the_server().SetFrame(fServerId, fFrame);
}

void BWindow::ResizeBy(float dw, float dh) {
    ResizeTo(fFrame.Width() + dw, fFrame.Height() + dh);
}

void BWindow::ResizeTo(float width, float height) {
    // A width is the distance between the first and last pixel, so 0 is the smallest usable size:
    // one pixel.
    width = std::max(width, 0.0f);
    height = std::max(height, 0.0f);
    if (width == fFrame.Width() && height == fFrame.Height()) {
        return;
    }
    ApplySize(width, height);
    the_server().SetFrame(fServerId, fFrame);
}

// The new size in the frame, the backing buffer and the top views (which
// follow their resizing modes); all of it is drawn again. Window lock held.
void BWindow::ApplySize(float width, float height) {
    fFrame.right = fFrame.left + width;
    fFrame.bottom = fFrame.top + height;
    // Must come before the views are resized: their hooks may draw at once, and the buffer has to
    // fit the new bounds by then.
    ResizeBuffer();
    fTopView->ResizeTo(width, height);
    fTopView->Invalidate();
}

// The user or the window manager resized the window on the display (the
// server already has the new frame): on the window's thread, it takes the
// size, tells FrameResized, and shows the redrawn window at once, so that
// the new area never shows what the display left there.
void BWindow::TakeManagerSize(float width, float height) {
    width = std::max(width, 0.0f);
    height = std::max(height, 0.0f);
    if (width == fFrame.Width() && height == fFrame.Height()) {
        return;
    }
    ApplySize(width, height);
    FrameResized(width, height);
    // Draws now instead of waiting for the message that ApplySize's Invalidate posted.
    UpdateIfNeeded();
}

void BWindow::ResizeBuffer() {
    // The window's pixels at its scale, as the server counts them.
    const int32 width = server::WindowDescription::pixels_for(int32(fFrame.Width()) + 1, fScale);
    const int32 height = server::WindowDescription::pixels_for(int32(fFrame.Height()) + 1, fScale);
    if (width == fBufferWidth && height == fBufferHeight) {
        return;
    }
    std::vector<uint32> buffer(size_t(width) * size_t(height), 0xffffffffu);
    for (int32 y = 0; y < std::min(height, fBufferHeight); ++y) {
        std::copy_n(fBuffer.begin() + y * fBufferWidth, std::min(width, fBufferWidth),
                    buffer.begin() + y * width);
    }
    fBuffer = std::move(buffer);
    fBufferWidth = width;
    fBufferHeight = height;
}

void BWindow::SetTitle(const char* title) {
    fTitle = title ? title : "";
    SetName(fTitle.c_str());
    the_server().SetTitle(fServerId, fTitle.c_str());
}

uint32 BWindow::Workspaces() const {
    return the_server().Workspaces(fServerId);
}

void BWindow::SetWorkspaces(uint32 workspaces) {
    the_server().SetWorkspaces(fServerId, workspaces);
}

void BWindow::Activate(bool active) {
    if (active) {
        the_server().Activate(fServerId);
    }
}

bool BWindow::IsActive() const {
    // An atomic read, so it can be called without the window's lock. Relaxed order promises
    // nothing about other fields of the window.
    return fActive.load(std::memory_order_relaxed);
}

// ---- views ---------------------------------------------------------------

void BWindow::AddChild(BView* child, BView* before) {
    fTopView->AddChild(child, before);
}

bool BWindow::RemoveChild(BView* child) {
    return fTopView->RemoveChild(child);
}

int32 BWindow::CountChildren() const {
    return fTopView->CountChildren();
}

BView* BWindow::ChildAt(int32 index) const {
    return fTopView->ChildAt(index);
}

BView* BWindow::FindView(const char* name) const {
    return fTopView->FindView(name);
}

BView* BWindow::FindView(BPoint point) const {
    if (!Bounds().Contains(point)) {
        return nullptr;
    }
    BView* view = fTopView->ViewAt(point);
    // The top view is internal, so a point over it alone counts as no view.
    return view == fTopView ? nullptr : view;
}

namespace {

// Visits a view before its descendants, hidden ones included. The visitor is copied at each level,
// so results must be gathered through a captured reference, and it must not add or remove views.
template <typename Visit>
void for_each_view(BView* view, Visit visit) {
    visit(view);
    for (int32 i = 0; i < view->CountChildren(); ++i) {
        for_each_view(view->ChildAt(i), visit);
    }
}

}  // namespace

void BWindow::ViewAttached(BView* view) {
    for_each_view(view, [this](BView* each) {
        AddHandler(each);
        // Parent() is null for views directly in the window, so their unhandled messages go to the
        // window without passing through the top view.
        each->SetNextHandler(each->Parent() ? static_cast<BHandler*>(each->Parent())
                                            : static_cast<BHandler*>(this));
        // An event mask can be set before the view is attached, so it is picked up here.
        if (each->fEventMask & B_POINTER_EVENTS) {
            fPointerViews.push_back(each);
        }
    });
}

// Forgets the whole subtree, because the focus or the pointer capture may belong to a descendant
// of the removed view. Any pointer left behind would dangle once the view is deleted.
void BWindow::ViewDetached(BView* view) {
    for_each_view(view, [this](BView* each) {
        if (fFocus == each) {
            fFocus = nullptr;
        }
        if (fMouseView == each) {
            fMouseView = nullptr;
        }
        if (fCaptureView == each) {
            fCaptureView = nullptr;
        }
        if (fDefaultButton == each) {
            fDefaultButton = nullptr;
        }
        std::erase(fPointerViews, each);
        RemoveHandler(each);
    });
}

// ---- updates -------------------------------------------------------------

void BWindow::UpdateIfNeeded() {
    // The lock must be held, since drawing walks the view tree and writes the buffer.
    if (fUpdatePending && IsLocked()) {
        DrawUpdate();
    }
}

void BWindow::DrawUpdate() {
    BRect update = fUpdate;
    // Cleared before drawing, so that an Invalidate made inside a Draw hook starts a new update
    // and is not lost with this one.
    fUpdate = BRect();
    fUpdatePending = false;
    if (update.IsValid()) {
        DrawTree(fTopView, update);
    }
    // Runs even without an update area, to show what views drew outside an update.
    FlushDrawing();
}

void BWindow::DrawTree(BView* view, BRect update) {
    if (view->fHideLevel > 0) {
        return;
    }
    BRect clip = view->RootClip() & update;
    if (!clip.IsValid()) {
        return;
    }
    // Every view is erased to its view colour; only B_WILL_DRAW views draw.
    const BRect pixels = scaled_pixels(clip, fScale);
    if (view->fViewColor != B_TRANSPARENT_COLOR) {
        DrawState state;
        state.clip = pixels;
        state.high = view->fViewColor;
        painter::FillRect(fRoot->Span(), state, pixels);
        fDirty.Include(pixels);
    }
    if (view->fFlags & B_WILL_DRAW) {
        fUpdateClip = pixels;
        BPoint offset = view->RootOffset();
        view->Draw(clip.OffsetByCopy(-offset.x, -offset.y));
        fUpdateClip = BRect();
    }
    for (int32 i = 0; i < view->CountChildren(); ++i) {
        DrawTree(view->ChildAt(i), update);
    }
}

// Hands the pixels drawn since the last flush to the server, which keeps its
// own copy: the views may draw again as soon as this returns. It does not
// wait for the display to show them (Flush and Sync are the same here).
void BWindow::FlushDrawing() {
    if (fDirty.CountRects() == 0 || fServerId < 0) {
        return;
    }
    the_server().Present(fServerId, fRoot->Span(), fDirty);
    fDirty.MakeEmpty();
}

// ---- pulses --------------------------------------------------------------

void BWindow::SetPulseRate(bigtime_t rate) {
    // Zero or a negative rate turns pulses off.
    fPulseRate = std::max<bigtime_t>(rate, 0);
    fNextPulse = fPulseRate > 0 ? system_time() + fPulseRate : -1;
    // The loop may be asleep until the old deadline; waking it makes it ask for the new one.
    WakeUp();
}

// When the message loop should next call TimerExpired, or -1 for no timer. Without a view that has
// B_PULSE_NEEDED the window is not woken at all.
bigtime_t BWindow::NextTimerDeadline() {
    if (fPulseRate <= 0) {
        return -1;
    }
    bool needed = false;
    for_each_view(fTopView,
                  [&needed](BView* each) { needed = needed || (each->fFlags & B_PULSE_NEEDED); });
    if (!needed) {
        return -1;
    }
    if (fNextPulse < 0) {
        fNextPulse = system_time() + fPulseRate;
    }
    return fNextPulse;
}

void BWindow::TimerExpired() {
    bigtime_t now = system_time();
    // Counts from the old deadline and not from now, so small delays do not add up. With rate 100
    // and deadline 1000, running at 1030 gives 1100; running at 1250 gives 1350 through the check
    // below.
    fNextPulse += fPulseRate;
    if (fNextPulse <= now) {
        fNextPulse = now + fPulseRate;  // fell behind: no burst of pulses
    }
    PulseTree(fTopView);
    // One flush after all the hooks, so their drawing appears together.
    FlushDrawing();
}

void BWindow::PulseTree(BView* view) {
    if (view->fFlags & B_PULSE_NEEDED) {
        view->Pulse();
    }
    // A copy of the children, since a pulse may add or remove views; on the
    // stack for the usual handful, so that a pulse allocates nothing.
    constexpr size_t kOnStack = 16;
    BView* onStack[kOnStack];
    std::vector<BView*> onHeap;
    // Read after this view's own Pulse, so children added by it are pulsed in the same round.
    const size_t count = view->fChildren.size();
    BView** children = onStack;
    if (count > kOnStack) {
        onHeap = view->fChildren;
        children = onHeap.data();
    } else {
        std::copy(view->fChildren.begin(), view->fChildren.end(), onStack);
    }
    for (size_t i = 0; i < count; ++i) {
        // A pulse of one child may have removed a later one, perhaps deleting it. The copied
        // pointer is compared with the current list before it is used; a sibling added meanwhile
        // waits for the next round.
        if (std::find(view->fChildren.begin(), view->fChildren.end(), children[i]) !=
            view->fChildren.end()) {
            PulseTree(children[i]);
        }
    }
}
