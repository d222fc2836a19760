// platform_demo: opens a borderless 300x100 window and a titled window with
// text on the headless screen, and writes the screen as a PNG.
//   platform_demo [OUT.png]        (default: platform_demo.png)
#include <atomic>
#include <cstdio>
#include <cstdlib>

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
    setenv("VU_SCREEN", "640x360", 0);
    const char* out = argc > 1 ? argv[1] : "platform_demo.png";

    auto* meter = new BWindow(BRect(40, 200, 339, 299), "METER", B_NO_BORDER_WINDOW_LOOK,
                              B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE);
    auto* face = new Face(meter->Bounds());
    meter->AddChild(face);
    meter->Show();

    auto* titled = new BWindow(BRect(200, 60, 539, 139), "Platform demo", B_TITLED_WINDOW, 0);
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
    std::string path = ok ? robot::Robot::Save(robot::Robot().Screen(), out) : std::string();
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
