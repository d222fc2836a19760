// BPopUpMenu: a menu that opens at a screen point on request, in a window of
// its own (a borderless pop-up window with its own thread, marked `popup`
// for the display driver, which shows it above everything and gives it the
// pointer and keys while it is open).
#pragma once

#include "interface/Menu.h"
#include "interface/Point.h"

class BPopUpMenu : public BMenu {
public:
    explicit BPopUpMenu(const char* name, bool radioMode = true, bool labelFromMarked = true,
                        menu_layout layout = B_ITEMS_IN_COLUMN);
    ~BPopUpMenu() override;

    // Opens the menu with its left-top corner at screenWhere (moved to stay
    // on the screen). A menu already open is closed first.
    //
    // async: returns null at once; the menu runs on its own window's thread
    // and, when deliversMessage is set, the chosen item sends its message to
    // its target. The caller's window keeps processing messages meanwhile.
    // Synchronous (from a thread that is not the window whose events the
    // menu needs, e.g. a plain thread): waits until the menu closes and
    // returns the chosen item (null if none), sending its message too when
    // deliversMessage is set.
    //
    // openAnyway keeps the menu open when the press that opened it is
    // released outside the items; without it that happens only for a click
    // that never went over the items.
    BMenuItem* Go(BPoint screenWhere, bool deliversMessage = false, bool openAnyway = false,
                  bool async = false);

    // After an asynchronous Go: delete the menu (and its items) when it
    // closes.
    void SetAsyncAutoDestruct(bool autoDestruct) { fAutoDestruct = autoDestruct; }
    bool AsyncAutoDestruct() const { return fAutoDestruct; }

    // Whether the menu is open now (from any thread).
    bool IsOpen() const;

private:
    friend class MenuWindow;
    bool fAutoDestruct = false;
};
