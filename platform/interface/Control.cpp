// BControl: label, value, enabled state, message and target.
#include "interface/Control.h"

#include "app/Looper.h"
#include "app/Message.h"
#include "interface/Window.h"
#include "kernel/OS.h"

// Holds the state common to controls and delivers their messages. Setters redraw on a real change,
// and subclasses call Invoke when the user acts, which copies the message, adds its fields and
// sends it to the chosen target or else the window. A target handler that can't be resolved yet is
// remembered, then tried again on attachment and before each send. Focus and activation changes
// trigger redraws because ShowsFocus depends on both.
BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags),
      fLabel(label ? label : ""),
      fWasNavigable((flags & B_NAVIGABLE) != 0),
      fMessage(message) {}

BControl::~BControl() = default;

void BControl::SetLabel(const char* label) {
    std::string text = label ? label : "";
    if (text != fLabel) {
        fLabel = std::move(text);
        Invalidate();
    }
}

void BControl::SetValue(int32 value) {
    if (value != fValue) {
        fValue = value;
        Invalidate();
    }
}

void BControl::SetEnabled(bool enabled) {
    // The early return also protects fWasNavigable: disabling twice would otherwise record the
    // flag as already cleared, and enabling would not restore it.
    if (enabled == fEnabled) {
        return;
    }
    fEnabled = enabled;
    if (enabled) {
        if (fWasNavigable) {
            SetFlags(Flags() | B_NAVIGABLE);
        }
    } else {
        fWasNavigable = (Flags() & B_NAVIGABLE) != 0;
        SetFlags(Flags() & ~uint32(B_NAVIGABLE));
        if (IsFocus()) {
            MakeFocus(false);
        }
    }
    Invalidate();
}

void BControl::SetMessage(BMessage* message) {
    // The old message is deleted, so pointers obtained earlier from Message() become invalid.
    fMessage.reset(message);
}

uint32 BControl::Command() const {
    return fMessage ? fMessage->what : 0;
}

status_t BControl::SetTarget(const BHandler* handler, const BLooper* looper) {
    fPendingTarget = nullptr;
    if (!handler && !looper) {
        fHasTarget = false;
        fTarget = BMessenger();
        return B_OK;
    }
    fHasTarget = true;
    status_t result = B_OK;
    fTarget = BMessenger(handler, looper, &result);
    if (result != B_OK && handler && !looper) {
        // Not in a looper yet (a view not yet attached, say): try again later.
        fPendingTarget = handler;
        return B_OK;
    }
    return result;
}

status_t BControl::SetTarget(BMessenger messenger) {
    fPendingTarget = nullptr;
    fHasTarget = true;
    fTarget = messenger;
    return B_OK;
}

BMessenger BControl::Messenger() const {
    if (fHasTarget) {
        return fTarget;
    }
    return Window() ? BMessenger(Window()) : BMessenger();
}

status_t BControl::Invoke(BMessage* message) {
    BMessage* source = message ? message : fMessage.get();
    if (!source) {
        return B_BAD_VALUE;
    }
    if (fPendingTarget) {
        // Tries once more, as the handler may have joined a looper since. If it still has none,
        // SetTarget makes it pending again.
        SetTarget(fPendingTarget);
    }
    // The fields go into a copy, so they don't pile up in the control's own message over repeated
    // calls.
    BMessage copy(*source);
    copy.AddInt64("when", system_time());
    copy.AddPointer("source", this);
    copy.AddInt32("be:value", fValue);
    if (fHasTarget) {
        return fTarget.SendMessage(&copy);
    }
    BWindow* window = Window();
    return window ? window->PostMessage(&copy) : B_BAD_VALUE;
}

void BControl::AttachedToWindow() {
    if (fPendingTarget) {
        SetTarget(fPendingTarget);
    }
    if (BView* parent = Parent()) {
        // A transparent parent has no colour to copy, so the panel colour stands in. Without a
        // parent view the colours are left alone.
        SetViewColor(parent->ViewColor() == B_TRANSPARENT_COLOR ? ui_color(B_PANEL_BACKGROUND_COLOR)
                                                                : parent->ViewColor());
        SetLowColor(ViewColor());
    }
}

void BControl::DetachedFromWindow() {}

void BControl::MakeFocus(bool focus) {
    bool before = IsFocus();
    BView::MakeFocus(focus);
    // Giving up focus redraws even if the state didn't change; gaining it redraws only on a
    // change.
    if (before != IsFocus() || !focus) {
        Invalidate();
    }
}

void BControl::WindowActivated(bool) {
    if (IsFocus()) {
        Invalidate();
    }
}

bool BControl::ShowsFocus() const {
    return IsFocus() && Window() && Window()->IsActive();
}
