// BControl: a view with a label, an int32 value and a message that it sends
// to its target when the user acts on it. The target is the control's window
// unless SetTarget names another handler.
//
// Threads: like every view, used with the window locked; the hooks run on
// the window's thread. Invoke posts a copy of the message, so the target
// handles it later on its own looper's thread.
#pragma once

#include <memory>
#include <string>

#include "app/Messenger.h"
#include "interface/View.h"

class BLooper;
class BMessage;

enum : int32 {
    B_CONTROL_OFF = 0,
    B_CONTROL_ON = 1,
};

class BControl : public BView {
public:
    // The control owns the message (may be null: then Invoke sends nothing).
    BControl(BRect frame, const char* name, const char* label, BMessage* message,
             uint32 resizingMode, uint32 flags);
    ~BControl() override;

    virtual void SetLabel(const char* label);
    const char* Label() const { return fLabel.c_str(); }

    // Sets the value and redraws; sends no message.
    virtual void SetValue(int32 value);
    int32 Value() const { return fValue; }

    // A disabled control draws greyed, ignores the mouse and the keyboard and
    // is skipped by keyboard navigation.
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const { return fEnabled; }

    // Replaces (and deletes) the message; the control owns the new one.
    void SetMessage(BMessage* message);
    BMessage* Message() const { return fMessage.get(); }
    uint32 Command() const;

    // A null handler (and looper) restores the default target, the window.
    // A handler not yet in a looper is resolved when the control is attached.
    virtual status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
    status_t SetTarget(BMessenger messenger);
    BMessenger Messenger() const;

    // Posts a copy of the message (this control's own when null) with "when"
    // (int64, system time), "source" (pointer to this control) and "be:value"
    // (int32) added, to the target.
    virtual status_t Invoke(BMessage* message = nullptr);

    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void MakeFocus(bool focus = true) override;
    void WindowActivated(bool active) override;

protected:
    // The keyboard-navigation mark is shown: focused in an active window.
    bool ShowsFocus() const;
    // Sets the value without redrawing or sending (for subclasses that redraw
    // a part themselves).
    void SetValueNoUpdate(int32 value) { fValue = value; }

private:
    std::string fLabel;
    int32 fValue = 0;
    bool fEnabled = true;
    bool fWasNavigable = false;
    std::unique_ptr<BMessage> fMessage;
    BMessenger fTarget;
    const BHandler* fPendingTarget = nullptr;  // named before it had a looper
    bool fHasTarget = false;
};
