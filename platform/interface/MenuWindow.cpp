// The open menu's window: opening, routing the pointer and keys to the menu,
// and closing from either side.
#include "interface/MenuWindow.h"

#include <mutex>

#include "app/AppDefs.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "interface/MenuItem.h"
#include "interface/PopUpMenu.h"
#include "server/Driver.h"
#include "server/Server.h"

namespace {

// Guards BMenu::fMenuWindow of every menu.
std::mutex& open_menus_lock() {
    static auto* lock = new std::mutex();  // kept through exit
    return *lock;
}

constexpr uint32 kMenuWindowFlags = B_NOT_MOVABLE | B_NOT_CLOSABLE | B_NOT_ZOOMABLE |
                                    B_NOT_RESIZABLE | B_NOT_MINIMIZABLE | B_AVOID_FOCUS |
                                    B_WILL_ACCEPT_FIRST_CLICK | server::kPopupWindowFlag;

}  // namespace

MenuWindow::MenuWindow(BPopUpMenu* menu, BRect frame, bool deliversMessage,
                       std::shared_ptr<Outcome> outcome)
    : BWindow(frame, menu->Name(), B_BORDERED_WINDOW_LOOK, B_FLOATING_ALL_WINDOW_FEEL,
              kMenuWindowFlags),
      fMenu(menu),
      fDeliversMessage(deliversMessage),
      fAsync(!outcome),
      fOutcome(std::move(outcome)) {}

void MenuWindow::Open(BPopUpMenu* menu, BRect frame, bool deliversMessage, bool openAnyway,
                      std::shared_ptr<Outcome> outcome) {
    auto* window = new MenuWindow(menu, frame, deliversMessage, std::move(outcome));
    // The constructor leaves the window locked by this thread until Show runs
    // its thread.
    uint32 buttons = 0;
    server::Server::Get().GetPointer(nullptr, &buttons);
    menu->SetOpening(buttons != 0, openAnyway);
    menu->MoveTo(0, 0);
    menu->ResizeTo(frame.Width(), frame.Height());
    window->AddChild(menu);
    {
        std::lock_guard lock(open_menus_lock());
        menu->fMenuWindow = window;
    }
    window->Show();
}

bool MenuWindow::IsOpen(const BMenu* menu) {
    std::lock_guard lock(open_menus_lock());
    return menu->fMenuWindow != nullptr;
}

void MenuWindow::CloseMenu(BMenu* menu) {
    for (;;) {
        BMessenger messenger;
        {
            std::lock_guard lock(open_menus_lock());
            if (!menu->fMenuWindow) {
                return;
            }
            messenger = BMessenger(nullptr, menu->fMenuWindow);
        }
        if (!messenger.LockTarget()) {
            continue;  // it quit meanwhile and has let the menu go
        }
        BLooper* looper = nullptr;
        messenger.Target(&looper);
        auto* window = static_cast<MenuWindow*>(looper);
        if (window->Detach(nullptr)) {
            window->Quit();  // waits for its thread, deletes it
            return;
        }
        window->Unlock();
    }
}

bool MenuWindow::Detach(BMenuItem* chosen) {
    {
        std::lock_guard lock(open_menus_lock());
        if (fMenu->fMenuWindow != this) {
            return false;
        }
    }
    // Detach runs with this window locked, so no other Detach of it can
    // come between. The menu is out of the window before it is marked
    // closed: an opener that sees it closed may add it to a new window at
    // once.
    RemoveChild(fMenu);
    // Off the screen before anyone learns the menu closed: a window that
    // quits a moment later must not take the keys or clicks meant for what
    // its opener does next (another menu, an alert).
    Hide();
    {
        std::lock_guard lock(open_menus_lock());
        fMenu->fMenuWindow = nullptr;
    }
    if (fOutcome) {
        fOutcome->chosen.store(chosen);
        release_sem(fOutcome->done);
    }
    return true;
}

void MenuWindow::Finish(BMenuItem* chosen) {
    BPopUpMenu* menu = fMenu;
    if (chosen) {
        if (menu->IsRadioMode()) {
            chosen->SetMarked(true);
        }
        if (fDeliversMessage) {
            chosen->Invoke();
        }
    }
    // Read before the menu is let go: from then on its owner may reopen it.
    const bool destruct = fAsync && menu->AsyncAutoDestruct();
    if (!Detach(chosen)) {
        return;  // the owner is closing the menu: it quits this window
    }
    if (destruct) {
        delete menu;
    }
    Quit();
}

bool MenuWindow::QuitRequested() {
    Finish(nullptr);
    return false;
}

void MenuWindow::Follow(BMenu::Track track) {
    switch (track) {
        case BMenu::Track::kChose:
            Finish(fMenu->Highlighted());
            break;
        case BMenu::Track::kClose:
            Finish(nullptr);
            break;
        case BMenu::Track::kStay:
            break;
    }
}

void MenuWindow::DispatchMessage(BMessage* message, BHandler* target) {
    switch (message->what) {
        case B_MOUSE_DOWN:
        case B_MOUSE_UP:
        case B_MOUSE_MOVED: {
            BPoint screen;
            int32 buttons = 0;
            message->FindPoint("screen_where", &screen);
            message->FindInt32("buttons", &buttons);
            BPoint where = fMenu->ConvertFromScreen(screen);
            Follow(fMenu->TrackPointer(message->what, where, uint32(buttons)));
            return;
        }
        case B_KEY_DOWN: {
            int32 byte = 0;
            message->FindInt32("byte", &byte);
            Follow(fMenu->TrackKey(uint32(byte)));
            return;
        }
        case B_KEY_UP:
            return;
        case B_WORKSPACE_ACTIVATED: {
            bool active = true;
            message->FindBool("active", &active);
            if (!active) {
                Finish(nullptr);  // the user left for another workspace
                return;
            }
            break;
        }
        default:
            break;
    }
    BWindow::DispatchMessage(message, target);
}
