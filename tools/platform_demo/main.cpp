// platform_demo: opens a borderless 300x100 window, a titled window with
// text, an alert and a pop-up menu on the headless screen, writes the screen
// with all four as a PNG, then answers the alert and closes the menu.
//   platform_demo [OUT.png]        (default: platform_demo.png)
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/Message.h"
#include "interface/Alert.h"
#include "interface/MenuItem.h"
#include "interface/PopUpMenu.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "tests/support/Robot.h"

namespace {

// A dial-like face: a grey plate with a white window and a red stripe.
class Face : public BView {
public:
    explicit Face(BRect frame) : BView(frame, "face", B_FOLLOW_ALL, B_WILL_DRAW) {
        SetViewColor(B_TRANSPARENT_COLOR);
    }
    void Draw(BRect) override {
        SetHighColor(160, 160, 160);
        FillRect(Bounds());
        SetHighColor(255, 255, 255);
        FillRoundRect(BRect(8, 7, 145, 83), 10, 10);
        FillRoundRect(BRect(158, 7, 293, 83), 10, 10);
        SetHighColor(230, 75, 75);
        SetPenSize(3);
        StrokeLine(BPoint(74, 95), BPoint(40, 25));
        StrokeLine(BPoint(224, 95), BPoint(250, 22));
        drawn.store(true);
    }
    std::atomic<bool> drawn = false;
};

class Text : public BView {
public:
    explicit Text(BRect frame) : BView(frame, "text", B_FOLLOW_ALL, B_WILL_DRAW) {}
    void Draw(BRect) override {
        SetHighColor(0, 0, 0);
        DrawString("Hello from the platform layer.", BPoint(12, 30));
        SetHighColor(0, 0, 229);
        StrokeRect(Bounds().InsetByCopy(4, 4));
        drawn.store(true);
    }
    std::atomic<bool> drawn = false;
};

}  // namespace

int main(int argc, char** argv) {
    setenv("VU_DRIVER", "headless", 0);
    setenv("VU_SCREEN", "1000x560", 0);
    const char* out = argc > 1 ? argv[1] : "platform_demo.png";

    auto* meter = new BWindow(BRect(20, 300, 319, 399), "METER", B_NO_BORDER_WINDOW_LOOK,
                              B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE);
    auto* face = new Face(meter->Bounds());
    meter->AddChild(face);
    meter->Show();

    auto* titled = new BWindow(BRect(20, 60, 359, 139), "Platform demo", B_TITLED_WINDOW, 0);
    auto* text = new Text(titled->Bounds());
    titled->AddChild(text);
    titled->Show();

    bool ok = robot::WaitFor([&] { return face->drawn.load() && text->drawn.load(); });
    // The window thread presents after Draw returns, still holding its lock:
    // once the lock is free again the frames are on the screen.
    for (BWindow* window : {meter, titled}) {
        if (window->Lock()) {
            window->Unlock();
        }
    }

    // The alert blocks in Go: it runs on a thread of its own. The menu opens
    // asynchronously and runs on its window's thread.
    robot::Robot robot;
    std::atomic<int32> answer = -2;
    std::thread alertThread([&answer] {
        auto* alert = new BAlert("Demo alert", "The meter's settings were saved.", "OK", nullptr,
                                 nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
        answer.store(alert->Go());
    });
    auto* menu = new BPopUpMenu("DemoMenu", false, false);
    menu->AddItem(new BMenuItem("Preferences", new BMessage(0x70726566), 'p', B_COMMAND_KEY));
    menu->AddItem(new BMenuItem("Close", new BMessage(0x636c6f73), 'x', B_COMMAND_KEY));
    ok = ok && robot.WaitForWindow("Demo alert").has_value();
    menu->Go(BPoint(420, 320), false, false, true);
    // Both drawn: the alert's button face and the menu's text show in the
    // pixels they presented (their first frames may be blank).
    auto shows = [&](const char* title, uint32 rgb) {
        for (uint32 pixel : robot.WindowPixels(title).pixels) {
            if ((pixel & 0xffffff) == rgb) {
                return true;
            }
        }
        return false;
    };
    ok =
        ok && robot::WaitFor([&] { return shows("Demo alert", 0xe8e8e8) && shows("DemoMenu", 0); });

    std::string path = ok ? robot::Robot::Save(robot.Screen(), out) : std::string();

    // Escape closes the open menu (it takes the keys); then Enter answers
    // the alert.
    robot.TypeKey(B_ESCAPE);
    robot::WaitFor([&] { return !menu->IsOpen(); });
    robot.TypeKey(B_ENTER);
    alertThread.join();
    delete menu;
    if (answer.load() != 0) {
        fprintf(stderr, "platform_demo: the alert answered %d\n", int(answer.load()));
        path.clear();
    }
    for (BWindow* window : {meter, titled}) {
        if (window->Lock()) {
            window->Quit();
        }
    }
    if (path.empty()) {
        fprintf(stderr, "platform_demo: could not write %s\n", out);
        return 1;
    }
    printf("%s\n", path.c_str());
    return 0;
}
