// e2e_dialogs: a titled window "Parent" that shows alerts and a pop-up menu
// the way the meter does, printing what comes back on stdout, one flushed
// line each:
//   driver NAME | drawn | answer INDEX | menu-opened X Y | chosen LABEL
//   menu open|closed | pong
// Commands on stdin, one a line:
//   "alert one"   a B_INFO_ALERT with "OK", from the window's own thread
//   "alert two"   a B_WARNING_ALERT with "Cancel" and "Keep"
//   "menu?"       whether the pop-up menu is open
//   "ping"        answered "pong" by the window's thread, after every
//                 message queued before it
// A right click in the window opens the menu at the pointer:
// BPopUpMenu::Go(screen point, true, false, true) from MouseDown, its items
// ("Preferences" Ctrl+P, "Close" Ctrl+X) aimed at the window.
//   e2e_dialogs [--at X,Y]
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "app/Message.h"
#include "interface/Alert.h"
#include "interface/MenuItem.h"
#include "interface/PopUpMenu.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "kernel/OS.h"
#include "server/Server.h"

namespace {

std::mutex gPrintLock;  // one line at a time from every thread

void say(const char* format, ...) {
    std::lock_guard lock(gPrintLock);
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    printf("\n");
    fflush(stdout);
}

constexpr uint32 kAlertOne = 0x616c7431;  // 'alt1'
constexpr uint32 kAlertTwo = 0x616c7432;  // 'alt2'
constexpr uint32 kPing = 0x70696e67;      // 'ping'
constexpr uint32 kChosen = 0x63686f73;    // 'chos'

class MenuView : public BView {
public:
    explicit MenuView(BRect frame) : BView(frame, "menus", B_FOLLOW_ALL, B_WILL_DRAW) {
        SetViewColor(255, 255, 255);
        fMenu = new BPopUpMenu("TestMenu", false, false);
        const struct {
            const char* label;
            char key;
        } items[] = {{"Preferences", 'p'}, {"Close", 'x'}};
        for (const auto& item : items) {
            auto* message = new BMessage(kChosen);
            message->AddString("label", item.label);
            fMenu->AddItem(new BMenuItem(item.label, message, item.key, B_COMMAND_KEY));
        }
    }
    ~MenuView() override { delete fMenu; }

    void AttachedToWindow() override {
        for (int32 i = 0; i < fMenu->CountItems(); ++i) {
            fMenu->ItemAt(i)->SetTarget(Window());
        }
    }

    bool MenuOpen() const { return fMenu->IsOpen(); }

    void Draw(BRect) override {
        SetHighColor(0, 0, 0);
        DrawString("Right click for the menu.", BPoint(10, 20));
        say("drawn");
    }

    void MouseDown(BPoint where) override {
        uint32 buttons = 0;
        BPoint point;
        GetMouse(&point, &buttons, false);
        if (buttons & B_SECONDARY_MOUSE_BUTTON) {
            BPoint screen = ConvertToScreen(where);
            fMenu->Go(screen, true, false, true);  // returns at once
            say("menu-opened %g %g", screen.x, screen.y);
        }
    }

private:
    BPopUpMenu* fMenu;
};

class ParentWindow : public BWindow {
public:
    explicit ParentWindow(BRect frame)
        : BWindow(frame, "Parent", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE) {
        fView = new MenuView(Bounds());
        AddChild(fView);
    }

    void MessageReceived(BMessage* message) override {
        switch (message->what) {
            case kAlertOne:
                // On the window's thread with the window locked: the window
                // handles nothing else until the alert is answered.
                say("answer %d", int((new BAlert("Notice", "The meter has stopped.", "OK"))->Go()));
                break;
            case kAlertTwo:
                say("answer %d",
                    int((new BAlert("Question", "Keep the new position?", "Cancel", "Keep", nullptr,
                                    B_WIDTH_AS_USUAL, B_WARNING_ALERT))
                            ->Go()));
                break;
            case kChosen: {
                const char* label = "";
                message->FindString("label", &label);
                say("chosen %s", label);
                break;
            }
            case kPing:
                say("pong");
                break;
            default:
                BWindow::MessageReceived(message);
        }
    }

    bool QuitRequested() override { return false; }  // main quits the window
    MenuView* View() const { return fView; }

private:
    MenuView* fView;
};

}  // namespace

int main(int argc, char** argv) {
    float x = 100;
    float y = 100;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--at") {
            sscanf(argv[++i], "%f,%f", &x, &y);
        }
    }
    auto* window = new ParentWindow(BRect(x, y, x + 399, y + 199));
    say("driver %s", server::Server::Get().CurrentDriver().Name());
    window->Show();

    // Commands on the main thread; the end of stdin (or "quit") ends it.
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "alert one") {
            window->PostMessage(kAlertOne);
        } else if (line == "alert two") {
            window->PostMessage(kAlertTwo);
        } else if (line == "ping") {
            window->PostMessage(kPing);
        } else if (line == "menu?") {
            say("menu %s", window->View()->MenuOpen() ? "open" : "closed");
        } else if (line == "quit") {
            break;
        }
    }
    if (window->Lock()) {
        window->Quit();
    }
    say("quit");
    return 0;
}
