// BMenuItem: one entry of a menu: a label, the message it sends when chosen,
// an optional keyboard shortcut shown beside the label, and the target the
// message goes to. Choosing an item sends a copy of its message (the item
// keeps its own) with the fields an invoker adds: "when" (int64, system
// time), "source" (pointer, the item) and "index" (int32, its place in the
// menu).
//
// Threads: set up by the menu's owner; while the menu is open its window's
// thread reads the item and Invoke runs there. Change an open menu's items
// only with the menu's window locked (BMenu::LockLooper).
#pragma once

#include <memory>
#include <string>

#include "app/Messenger.h"
#include "interface/Rect.h"
#include "support/SupportDefs.h"

class BHandler;
class BLooper;
class BMenu;
class BMessage;

class BMenuItem {
public:
    // Takes the message (may be null: the item then sends nothing). shortcut
    // is the character of the command-key combination that the item shows
    // (0: none); the menu only shows it: the window's own shortcuts do the
    // work of the keys.
    BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
    virtual ~BMenuItem();

    BMenuItem(const BMenuItem&) = delete;
    BMenuItem& operator=(const BMenuItem&) = delete;

    const char* Label() const { return fLabel.c_str(); }
    virtual void SetLabel(const char* label);

    BMessage* Message() const { return fMessage.get(); }
    // Takes the message; deletes the old one.
    void SetMessage(BMessage* message);
    uint32 Command() const;

    // The shortcut's character and, in *modifiers when it is given, its
    // modifier keys (B_COMMAND_KEY is implied on every shortcut).
    char Shortcut(uint32* modifiers = nullptr) const;
    virtual void SetShortcut(char shortcut, uint32 modifiers);
    // The shortcut as the menu shows it, e.g. "Ctrl+P", "Ctrl+Shift+Q";
    // empty without one.
    std::string ShortcutText() const;

    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const { return fEnabled; }
    // In a radio-mode menu marking one item unmarks the others.
    virtual void SetMarked(bool marked);
    bool IsMarked() const { return fMarked; }

    // Where the message goes: a handler (its looper taken from it) or a
    // looper, or a messenger. Without a target nothing is sent.
    status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
    status_t SetTarget(BMessenger messenger);
    BMessenger Messenger() const { return fTarget; }
    BHandler* Target(BLooper** looper = nullptr) const;

    // Sends a copy of message (null: the item's own) to the target with
    // "when", "source" and "index" added. B_BAD_VALUE without a message,
    // B_BAD_HANDLER without a live target.
    virtual status_t Invoke(BMessage* message = nullptr);

    // The menu the item is in, or null.
    BMenu* Menu() const { return fMenu; }
    // The item's frame in its menu's coordinates, once the menu laid it out.
    BRect Frame() const;

private:
    friend class BMenu;

    std::string fLabel;
    std::unique_ptr<BMessage> fMessage;
    char fShortcut = 0;
    uint32 fModifiers = 0;
    bool fEnabled = true;
    bool fMarked = false;
    BMessenger fTarget;
    BMenu* fMenu = nullptr;
    BRect fFrame;  // laid out by the menu
};

// A thin line between groups of items; never chosen.
class BSeparatorItem : public BMenuItem {
public:
    BSeparatorItem();
    void SetEnabled(bool enabled) override;
};
