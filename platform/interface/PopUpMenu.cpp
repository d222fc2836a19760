// BPopUpMenu: placing the menu on the screen and opening it, asynchronously
// or waiting for the choice.
#include "interface/PopUpMenu.h"

#include <algorithm>

#include "interface/MenuWindow.h"
#include "server/Server.h"

BPopUpMenu::BPopUpMenu(const char* name, bool radioMode, bool labelFromMarked, menu_layout layout)
    : BMenu(name, layout) {
    SetRadioMode(radioMode);
    SetLabelFromMarked(labelFromMarked);
}

BPopUpMenu::~BPopUpMenu() {
    MenuWindow::CloseMenu(this);
}

bool BPopUpMenu::IsOpen() const {
    return MenuWindow::IsOpen(this);
}

BMenuItem* BPopUpMenu::Go(BPoint screenWhere, bool deliversMessage, bool openAnyway, bool async) {
    MenuWindow::CloseMenu(this);
    if (CountItems() == 0 && !openAnyway) {
        return nullptr;
    }
    float width = 0;
    float height = 0;
    GetPreferredSize(&width, &height);
    // Kept on the screen, its one-pixel border included; a menu drawn at a
    // scale covers that many screen pixels a unit.
    BRect screen = server::Server::Get().ScreenFrame();
    const float scale = server::Server::Get().DialogScale();
    const float across = (width + 1) * scale - 1, down = (height + 1) * scale - 1;
    float left = std::clamp(screenWhere.x, screen.left + 1,
                            std::max(screen.left + 1, screen.right - 1 - across));
    float top = std::clamp(screenWhere.y, screen.top + 1,
                           std::max(screen.top + 1, screen.bottom - 1 - down));
    BRect frame(left, top, left + width, top + height);

    if (async) {
        MenuWindow::Open(this, frame, deliversMessage, openAnyway, nullptr);
        return nullptr;
    }
    auto outcome = std::make_shared<MenuWindow::Outcome>();
    outcome->done = create_sem(0, "menu choice");
    MenuWindow::Open(this, frame, deliversMessage, openAnyway, outcome);
    while (acquire_sem(outcome->done) == B_INTERRUPTED) {
    }
    delete_sem(outcome->done);
    return outcome->chosen.load();
}
