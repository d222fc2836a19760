// BView: the tree, geometry, hooks and input. Drawing is in ViewDrawing.cpp.
#include "interface/View.h"

#include <algorithm>
#include <cstring>

#include "app/AppDefs.h"
#include "app/Message.h"
#include "interface/Region.h"
#include "interface/ViewRoot.h"
#include "interface/Window.h"
#include "server/Server.h"

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name),
      fFrame(frame),
      fResizingMode(resizingMode),
      fFlags(flags),
      fViewColor(ui_color(B_PANEL_BACKGROUND_COLOR)),
      fLowColor(ui_color(B_PANEL_BACKGROUND_COLOR)),
      fFont(be_plain_font) {}

BView::~BView() {
    if (fParent) {
        fParent->RemoveChild(this);
    }
    while (!fChildren.empty()) {
        BView* child = fChildren.back();
        RemoveChild(child);
        delete child;
    }
}

// ---- hooks: the defaults do nothing ----------------------------------------

void BView::AttachedToWindow() {}
void BView::AllAttached() {}
void BView::DetachedFromWindow() {}
void BView::AllDetached() {}
void BView::Draw(BRect) {}
void BView::MouseDown(BPoint) {}
void BView::MouseUp(BPoint) {}
void BView::MouseMoved(BPoint, uint32, const BMessage*) {}
void BView::KeyUp(const char*, int32) {}
void BView::Pulse() {}
void BView::FrameMoved(BPoint) {}
void BView::FrameResized(float, float) {}
void BView::WindowActivated(bool) {}
// What a view leaves alone goes to the next handler, its parent. The wheel is
// handed to the parent explicitly, with "where" in the parent's coordinates,
// so that an enclosing view that scrolls gets it whatever view is under the
// pointer.
void BView::MessageReceived(BMessage* message) {
    if (message->what == B_MOUSE_WHEEL_CHANGED && fParent) {
        BPoint where;
        if (message->FindPoint("where", &where) == B_OK) {
            message->ReplacePoint("where", ConvertToParent(where));
        }
        fParent->MessageReceived(message);
        return;
    }
    BHandler::MessageReceived(message);
}

void BView::KeyDown(const char* bytes, int32 numBytes) {
    if (BWindow* window = Window()) {
        window->KeyNotUsed(bytes, numBytes);
    }
}

void BView::GetPreferredSize(float* width, float* height) {
    if (width) {
        *width = fFrame.Width();
    }
    if (height) {
        *height = fFrame.Height();
    }
}

void BView::ResizeToPreferred() {
    float width = 0;
    float height = 0;
    GetPreferredSize(&width, &height);
    ResizeTo(width, height);
}

void BView::Show() {
    if (--fHideLevel == 0) {
        Invalidate();
    }
}

void BView::Hide() {
    if (fHideLevel++ == 0 && fParent) {
        fParent->Invalidate(fFrame);
    }
}

bool BView::IsHidden() const {
    for (const BView* view = this; view; view = view->fParent) {
        if (view->fHideLevel > 0) {
            return true;
        }
    }
    return false;
}

void BView::SetFlags(uint32 flags) {
    fFlags = flags;
}

void BView::MakeFocus(bool focus) {
    BWindow* window = Window();
    if (!window) {
        return;
    }
    if (focus) {
        BView* old = window->fFocus;
        if (old == this) {
            return;
        }
        window->fFocus = this;
        if (old) {
            old->MakeFocus(false);
        }
    } else if (window->fFocus == this) {
        window->fFocus = nullptr;
    }
}

bool BView::IsFocus() const {
    BWindow* window = Window();
    return window && window->fFocus == this;
}

// ---- the tree ----------------------------------------------------------

void BView::AddChild(BView* child, BView* before) {
    if (!child || child->fParent) {
        return;
    }
    auto place = std::find(fChildren.begin(), fChildren.end(), before);
    fChildren.insert(place, child);
    child->fParent = this;
    if (fRoot) {
        child->SetRoot(fRoot);
        if (BWindow* window = fRoot->Window()) {
            window->ViewAttached(child);
            child->CallAttached();
            child->CallAllAttached();
        }
        child->Invalidate();
    }
}

bool BView::RemoveChild(BView* child) {
    auto it = std::find(fChildren.begin(), fChildren.end(), child);
    if (!child || it == fChildren.end()) {
        return false;
    }
    if (fRoot) {
        Invalidate(child->fFrame);
        if (BWindow* window = fRoot->Window()) {
            child->CallDetached();
            child->CallAllDetached();
            window->ViewDetached(child);
        }
        child->SetRoot(nullptr);
    }
    fChildren.erase(std::find(fChildren.begin(), fChildren.end(), child));
    child->fParent = nullptr;
    return true;
}

bool BView::RemoveSelf() {
    return fParent && fParent->RemoveChild(this);
}

BView* BView::ChildAt(int32 index) const {
    return index >= 0 && index < CountChildren() ? fChildren[size_t(index)] : nullptr;
}

BView* BView::NextSibling() const {
    if (!fParent) {
        return nullptr;
    }
    auto& list = fParent->fChildren;
    auto it = std::find(list.begin(), list.end(), this);
    return it != list.end() && it + 1 != list.end() ? *(it + 1) : nullptr;
}

BView* BView::PreviousSibling() const {
    if (!fParent) {
        return nullptr;
    }
    auto& list = fParent->fChildren;
    auto it = std::find(list.begin(), list.end(), this);
    return it != list.end() && it != list.begin() ? *(it - 1) : nullptr;
}

BView* BView::FindView(const char* name) const {
    if (!name) {
        return nullptr;
    }
    for (BView* child : fChildren) {
        if (strcmp(child->Name(), name) == 0) {
            return child;
        }
        if (BView* found = child->FindView(name)) {
            return found;
        }
    }
    return nullptr;
}

BView* BView::Parent() const {
    return fParent && !fParent->fTopLevel ? fParent : nullptr;
}

BWindow* BView::Window() const {
    return fRoot ? fRoot->Window() : nullptr;
}

void BView::SetRoot(ViewRoot* root) {
    fRoot = root;
    for (BView* child : fChildren) {
        child->SetRoot(root);
    }
}

void BView::CallAttached() {
    AttachedToWindow();
    for (BView* child : fChildren) {
        child->CallAttached();
    }
}

void BView::CallAllAttached() {
    for (BView* child : fChildren) {
        child->CallAllAttached();
    }
    AllAttached();
}

void BView::CallDetached() {
    DetachedFromWindow();
    for (BView* child : fChildren) {
        child->CallDetached();
    }
}

void BView::CallAllDetached() {
    for (BView* child : fChildren) {
        child->CallAllDetached();
    }
    AllDetached();
}

// ---- geometry ----------------------------------------------------------

BRect BView::Bounds() const {
    return BRect(0, 0, fFrame.Width(), fFrame.Height());
}

BPoint BView::RootOffset() const {
    BPoint offset;
    for (const BView* view = this; view; view = view->fParent) {
        offset += view->fFrame.LeftTop();
    }
    return offset;
}

BRect BView::RootClip() const {
    BRect clip = Bounds();
    for (const BView* view = this; view; view = view->fParent) {
        clip.OffsetBy(view->fFrame.LeftTop());
        if (view->fParent) {
            clip = clip & view->fParent->Bounds();
        }
    }
    return clip;
}

float BView::Scale() const {
    return fRoot ? fRoot->ScreenScale() : 1.0f;
}

BPoint BView::ConvertToScreen(BPoint point) const {
    if (!fRoot) {
        return point + RootOffset();
    }
    const float scale = fRoot->ScreenScale();
    const BPoint root = point + RootOffset();
    return fRoot->ScreenOrigin() + BPoint(root.x * scale, root.y * scale);
}

BRect BView::ConvertToScreen(BRect rect) const {
    BPoint leftTop = ConvertToScreen(rect.LeftTop());
    return rect.OffsetToCopy(leftTop);
}

BPoint BView::ConvertFromScreen(BPoint point) const {
    if (!fRoot) {
        return point - RootOffset();
    }
    const float scale = fRoot->ScreenScale();
    const BPoint root = point - fRoot->ScreenOrigin();
    return BPoint(root.x / scale, root.y / scale) - RootOffset();
}

BRect BView::ConvertFromScreen(BRect rect) const {
    return rect.OffsetToCopy(ConvertFromScreen(rect.LeftTop()));
}

BRect BView::ConvertFromParent(BRect rect) const {
    return rect.OffsetByCopy(-fFrame.left, -fFrame.top);
}

void BView::MoveTo(BPoint where) {
    if (where == fFrame.LeftTop()) {
        return;
    }
    if (fParent) {
        fParent->Invalidate(fFrame);
    }
    fFrame.OffsetTo(where);
    Invalidate();
    if (fFlags & B_FRAME_EVENTS) {
        FrameMoved(where);
    }
}

void BView::MoveBy(float dx, float dy) {
    MoveTo(fFrame.LeftTop() + BPoint(dx, dy));
}

void BView::ResizeBy(float dw, float dh) {
    if (dw == 0 && dh == 0) {
        return;
    }
    if (fParent) {
        fParent->Invalidate(fFrame);
    }
    fFrame.right += dw;
    fFrame.bottom += dh;
    for (BView* child : fChildren) {
        child->ParentResized(dw, dh);
    }
    Invalidate();
    if (fFlags & B_FRAME_EVENTS) {
        FrameResized(fFrame.Width(), fFrame.Height());
    }
}

void BView::ResizeTo(float width, float height) {
    ResizeBy(width - fFrame.Width(), height - fFrame.Height());
}

// The resizing mode's four nibbles say which parent edge the top, left,
// bottom and right edges follow: 1 top, 2 left (neither moves), 3 bottom,
// 4 right.
void BView::ParentResized(float dw, float dh) {
    auto shift = [dw, dh](uint32 edge) { return edge == 3 ? dh : edge == 4 ? dw : 0.0f; };
    BRect frame = fFrame;
    frame.top += shift((fResizingMode >> 12) & 0xf);
    frame.left += shift((fResizingMode >> 8) & 0xf);
    frame.bottom += shift((fResizingMode >> 4) & 0xf);
    frame.right += shift(fResizingMode & 0xf);
    if (frame.LeftTop() != fFrame.LeftTop()) {
        BRect moved = fFrame.OffsetToCopy(frame.LeftTop());
        fFrame = moved;
        if (fFlags & B_FRAME_EVENTS) {
            FrameMoved(frame.LeftTop());
        }
    }
    if (frame.Width() != fFrame.Width() || frame.Height() != fFrame.Height()) {
        ResizeTo(frame.Width(), frame.Height());
    }
}

BView* BView::ViewAt(BPoint point) {
    for (auto it = fChildren.rbegin(); it != fChildren.rend(); ++it) {
        BView* child = *it;
        if (child->fHideLevel <= 0 && child->fFrame.Contains(point)) {
            return child->ViewAt(child->ConvertFromParent(point));
        }
    }
    return this;
}

// ---- input -------------------------------------------------------------

void BView::GetMouse(BPoint* location, uint32* buttons, bool) {
    BPoint screen;
    uint32 state = 0;
    BWindow* window = Window();
    BMessage* message = window ? window->CurrentMessage() : nullptr;
    if (message &&
        (message->what == B_MOUSE_DOWN || message->what == B_MOUSE_UP ||
         message->what == B_MOUSE_MOVED) &&
        message->FindPoint("screen_where", &screen) == B_OK) {
        int32 value = 0;
        message->FindInt32("buttons", &value);
        state = uint32(value);
    } else {
        server::Server::Get().GetPointer(&screen, &state);
    }
    if (location) {
        *location = ConvertFromScreen(screen);
    }
    if (buttons) {
        *buttons = state;
    }
}

status_t BView::SetMouseEventMask(uint32 mask, uint32 options) {
    fMouseEventMask = mask;
    fMouseEventOptions = options;
    if (BWindow* window = Window()) {
        window->MouseMaskChanged(this);
    }
    return B_OK;
}

status_t BView::SetEventMask(uint32 mask, uint32 options) {
    fEventMask = mask;
    fEventOptions = options;
    return B_OK;
}

uint32 BView::EventMask() const {
    return fEventMask | fMouseEventMask;
}
