// Menu items: label, message, shortcut text and delivery to the target.
#include "interface/MenuItem.h"

#include "app/Handler.h"
#include "app/Message.h"
#include "interface/Menu.h"
#include "kernel/OS.h"
#include "support/Errors.h"

// Setters store the label, message, shortcut, state and target; Invoke combines them, picking a
// message, checking the target and sending a stamped copy. Visible changes reach the menu through
// fMenu: a new label or shortcut also invalidates its layout, while enabling or marking only
// redraws. An item in no menu just keeps the new state.
BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
    : fLabel(label ? label : ""),
      fMessage(message),
      fShortcut(shortcut),
      fModifiers(shortcut ? (modifiers | B_COMMAND_KEY) : 0) {}

BMenuItem::~BMenuItem() = default;

void BMenuItem::SetLabel(const char* label) {
    fLabel = label ? label : "";
    if (fMenu) {
        fMenu->fLayoutValid = false;
        fMenu->Invalidate();
    }
}

void BMenuItem::SetMessage(BMessage* message) {
    // Null leaves the item without a message: Command then returns 0, and Invoke fails unless its
    // caller passes one.
    fMessage.reset(message);
}

uint32 BMenuItem::Command() const {
    return fMessage ? fMessage->what : 0;
}

char BMenuItem::Shortcut(uint32* modifiers) const {
    if (modifiers) {
        *modifiers = fModifiers;
    }
    return fShortcut;
}

void BMenuItem::SetShortcut(char shortcut, uint32 modifiers) {
    fShortcut = shortcut;
    // Without a character the modifiers are dropped too. 'q' with B_SHIFT_KEY stores Shift and
    // Command, shown as "Ctrl+Shift+Q".
    fModifiers = shortcut ? (modifiers | B_COMMAND_KEY) : 0;
    if (fMenu) {
        fMenu->fLayoutValid = false;
        fMenu->Invalidate();
    }
}

std::string BMenuItem::ShortcutText() const {
    if (!fShortcut) {
        return {};
    }
    // The Command key is Ctrl on these keyboards; the Control key, rarely
    // used in shortcuts, is shown as Super so the two stay apart.
    std::string text;
    if (fModifiers & B_CONTROL_KEY) {
        text += "Super+";
    }
    if (fModifiers & B_COMMAND_KEY) {
        text += "Ctrl+";
    }
    if (fModifiers & B_OPTION_KEY) {
        text += "Alt+";
    }
    if (fModifiers & B_SHIFT_KEY) {
        text += "Shift+";
    }
    char key = fShortcut;
    // Only the shown text is capitalised, and only for a to z; fShortcut keeps its case.
    if (key >= 'a' && key <= 'z') {
        key = char(key - 'a' + 'A');
    }
    text += key;
    return text;
}

void BMenuItem::SetEnabled(bool enabled) {
    if (fEnabled != enabled) {
        fEnabled = enabled;
        if (fMenu) {
            fMenu->Invalidate();
        }
    }
}

void BMenuItem::SetMarked(bool marked) {
    if (fMarked == marked) {
        return;
    }
    fMarked = marked;
    if (fMenu) {
        // Unmarking skips ItemMarked, so a radio menu can be left with nothing marked.
        if (marked) {
            fMenu->ItemMarked(this);
        }
        fMenu->Invalidate();
    }
}

status_t BMenuItem::SetTarget(const BHandler* handler, const BLooper* looper) {
    status_t result = B_OK;
    // The old target is replaced even when result reports an error.
    fTarget = BMessenger(handler, looper, &result);
    return result;
}

status_t BMenuItem::SetTarget(BMessenger messenger) {
    fTarget = messenger;
    return B_OK;
}

BHandler* BMenuItem::Target(BLooper** looper) const {
    return fTarget.Target(looper);
}

status_t BMenuItem::Invoke(BMessage* message) {
    const BMessage* source = message ? message : fMessage.get();
    if (!source) {
        return B_BAD_VALUE;
    }
    if (!fTarget.IsValid()) {
        return B_BAD_HANDLER;
    }
    // The fields go on a copy; otherwise they would pile up in the source message with each
    // Invoke.
    BMessage copy(*source);
    copy.AddInt64("when", system_time());
    copy.AddPointer("source", this);
    copy.AddInt32("index", fMenu ? fMenu->IndexOf(this) : -1);
    return fTarget.SendMessage(&copy);
}

BRect BMenuItem::Frame() const {
    return fFrame;
}

BSeparatorItem::BSeparatorItem() : BMenuItem("", nullptr) {
    // The qualified call is needed: a plain SetEnabled would reach the empty override below and
    // leave the separator enabled.
    BMenuItem::SetEnabled(false);
}

// Ignoring the request keeps the separator disabled for good.
void BSeparatorItem::SetEnabled(bool) {}
