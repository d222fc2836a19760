// BMenu: a list of menu items drawn in the classic look (a light grey panel,
// the item under the pointer highlighted, shortcuts at the right edge). A
// menu is a view: while it is open it is the only child of a small window of
// its own (see PopUpMenu.h) and draws and tracks the pointer there; closed,
// it belongs to nobody but its owner, who deletes it.
//
// Threads: build the menu on any thread while it is closed; while it is open
// its window's thread draws it and reads its items, so changes then need that
// window locked (LockLooper). The menu owns its items.
#pragma once

#include <vector>

#include "app/Messenger.h"
#include "interface/View.h"

class BMenuItem;
class MenuWindow;

class BMenu : public BView {
public:
    explicit BMenu(const char* name, menu_layout layout = B_ITEMS_IN_COLUMN);
    // Closes the menu if it is open, then deletes the items.
    ~BMenu() override;

    // The menu takes the item. Adding at an index past the end appends.
    bool AddItem(BMenuItem* item);
    bool AddItem(BMenuItem* item, int32 index);
    bool AddSeparatorItem();
    // Removing by pointer keeps the item alive: the caller then owns it. By
    // index returns the item, now the caller's.
    bool RemoveItem(BMenuItem* item);
    BMenuItem* RemoveItem(int32 index);
    BMenuItem* ItemAt(int32 index) const;
    int32 CountItems() const { return int32(fItems.size()); }
    int32 IndexOf(const BMenuItem* item) const;
    BMenuItem* FindItem(const char* label) const;
    BMenuItem* FindItem(uint32 command) const;
    BMenuItem* FindMarked() const;

    // Radio mode: one item at most is marked; choosing an item marks it.
    void SetRadioMode(bool radio);
    bool IsRadioMode() const { return fRadioMode; }
    // With a superitem, the label follows the marked item (kept for callers
    // that ask; a pop-up menu here has no field that shows it).
    void SetLabelFromMarked(bool labelFromMarked);
    bool IsLabelFromMarked() const { return fLabelFromMarked; }
    // Targets every item at once.
    status_t SetTargetForItems(const BHandler* handler);
    status_t SetTargetForItems(BMessenger messenger);
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return fEnabled; }
    menu_layout Layout() const { return fLayout; }

    // The size the open menu takes, from its items and the plain font.
    void GetPreferredSize(float* width, float* height) override;

    void Draw(BRect updateRect) override;

private:
    friend class BMenuItem;
    friend class BPopUpMenu;
    friend class MenuWindow;

    // The open menu's tracking, called by its window on its thread: the
    // pointer in menu coordinates. A press or release outside the menu, or
    // Escape, closes it without choosing; a release on an enabled item (or
    // Enter on the highlighted one) chooses that item.
    enum class Track { kStay, kChose, kClose };
    Track TrackPointer(uint32 what, BPoint where, uint32 buttons);
    Track TrackKey(uint32 byte);
    BMenuItem* Highlighted() const { return fHighlighted; }
    void SetOpening(bool buttonDown, bool openAnyway);

    void LayoutItems();
    void ItemMarked(BMenuItem* item);
    BMenuItem* ItemAtPoint(BPoint where) const;
    void Highlight(BMenuItem* item);
    void DrawItem(BMenuItem* item);

    std::vector<BMenuItem*> fItems;
    menu_layout fLayout;
    bool fRadioMode = false;
    bool fLabelFromMarked = false;
    bool fEnabled = true;
    bool fLayoutValid = false;
    BMenuItem* fHighlighted = nullptr;
    // The opening press: while it is held a release over an item chooses it;
    // a release elsewhere keeps the menu open unless the pointer has been
    // over the items meanwhile.
    bool fOpeningPress = false;
    bool fVisitedItems = false;
    bool fOpenAnyway = false;
    // The window the open menu lives in (null while closed); see PopUpMenu.cpp
    // for who sets and clears it under which lock.
    MenuWindow* fMenuWindow = nullptr;
};
