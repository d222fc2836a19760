// MenuWindow: the kits' private window that an open menu lives in: bordered,
// above every other window, marked as a pop-up for the display (so the
// server sends it every pointer event and key while it is shown), with a
// thread of its own so that the window that opened the menu never waits.
//
// Which menu is open in which window (BMenu::fMenuWindow) is guarded by one
// process-wide mutex, never held while a window lock is awaited. Lock order:
// the menu window's lock, then that mutex.
#pragma once

#include <atomic>
#include <memory>

#include "interface/Menu.h"
#include "interface/Window.h"
#include "kernel/OS.h"

class BMenu;
class BMenuItem;
class BPopUpMenu;

class MenuWindow final : public BWindow {
public:
    // What a synchronous Go waits for: done is released once, after chosen
    // is stored (null: closed without a choice).
    struct Outcome {
        sem_id done = -1;
        std::atomic<BMenuItem*> chosen = nullptr;
    };

    // Opens the menu at the frame (screen coordinates, the menu's size) and
    // returns at once. The window deletes itself when the menu closes.
    static void Open(BPopUpMenu* menu, BRect frame, bool deliversMessage, bool openAnyway,
                     std::shared_ptr<Outcome> outcome);
    // Closes the menu without a choice if it is open, and returns once its
    // window is gone. Any thread but the menu window's own.
    static void CloseMenu(BMenu* menu);
    static bool IsOpen(const BMenu* menu);

    void DispatchMessage(BMessage* message, BHandler* target) override;
    bool QuitRequested() override;

private:
    MenuWindow(BPopUpMenu* menu, BRect frame, bool deliversMessage,
               std::shared_ptr<Outcome> outcome);
    // On the window's thread: delivers the choice, detaches the menu, quits.
    void Finish(BMenuItem* chosen);
    // What the menu's tracking of an event asks for: stay, close or choose.
    void Follow(BMenu::Track track);
    // With this window locked: takes the menu out and answers the outcome.
    // False if the menu had already left.
    bool Detach(BMenuItem* chosen);

    BPopUpMenu* fMenu;
    bool fDeliversMessage;
    bool fAsync;
    std::shared_ptr<Outcome> fOutcome;  // null when Go was asynchronous
};
