// e2e_window: one window of the kind a test asks for, drawing a known
// pattern, dragging itself like the meter does, and printing every event it
// receives on stdout, one flushed line each:
//   drawn SEED | down X Y | up X Y | moved X Y | resized W H | quit-requested
//   activated 0|1 | workspace-activated N 0|1 | workspaces-changed OLD NEW
//   key BYTE MODIFIERS TEXT | clipboard TEXT | clipboard-none
// It takes commands on stdin, one a line: "move X Y", "workspaces MASK",
// "pattern SEED", "copy TEXT", "paste", "quit".
//   e2e_window --look borderless|titled|document|floating|modal
//              --at X,Y [--size W,H] [--title T] [--not-resizable]
//              [--fixed-view]
// --fixed-view keeps the pattern at the left top at its first size
// (B_FOLLOW_LEFT | B_FOLLOW_TOP) when the window grows, instead of
// following every side.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "interface/Bitmap.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "kernel/OS.h"
#include "server/Server.h"
#include "tests/e2e/programs/Pattern.h"

namespace {

std::mutex gPrintLock;  // one line at a time from every window thread

void say(const char* format, ...) {
    std::lock_guard lock(gPrintLock);
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    printf("\n");
    fflush(stdout);
}

sem_id gDone = -1;

class PatternView : public BView {
public:
    PatternView(BRect frame, uint32 resizingMode, bool drag)
        : BView(frame, "pattern", resizingMode, B_WILL_DRAW), fDrag(drag) {
        SetViewColor(B_TRANSPARENT_COLOR);
    }

    void SetSeed(int seed) {
        fSeed = seed;
        Invalidate();
    }

    void Draw(BRect) override {
        BRect bounds = Bounds();
        int width = bounds.IntegerWidth() + 1;
        int height = bounds.IntegerHeight() + 1;
        BBitmap bitmap(BRect(0, 0, width - 1, height - 1), B_RGB32);
        auto* bits = static_cast<uint8*>(bitmap.Bits());
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint32*>(bits + y * bitmap.BytesPerRow());
            for (int x = 0; x < width; ++x) {
                row[x] = 0xff000000u | e2e_pattern(x, y, fSeed);
            }
        }
        DrawBitmap(&bitmap, BPoint(0, 0));
        say("drawn %d", fSeed);
    }

    void MouseDown(BPoint where) override {
        BPoint screen = ConvertToScreen(where);
        say("down %g %g", screen.x, screen.y);
        if (fDrag) {
            fLast = screen;
            SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS | B_NO_POINTER_HISTORY);
            fDragging = true;
        }
    }
    void MouseMoved(BPoint where, uint32, const BMessage*) override {
        if (fDragging) {
            BPoint screen = ConvertToScreen(where);
            Window()->MoveBy(screen.x - fLast.x, screen.y - fLast.y);
            fLast = screen;
        }
    }
    void MouseUp(BPoint where) override {
        BPoint screen = ConvertToScreen(where);
        say("up %g %g", screen.x, screen.y);
        fDragging = false;
    }
    void KeyDown(const char* bytes, int32 numBytes) override {
        int32 modifiers = 0;
        if (BMessage* message = Window()->CurrentMessage()) {
            message->FindInt32("modifiers", &modifiers);
        }
        say("key %d %d %.*s", int(uint8(bytes[0])), int(modifiers), int(numBytes), bytes);
    }

private:
    bool fDrag;
    bool fDragging = false;
    int fSeed = 0;
    BPoint fLast;
};

class TestWindow : public BWindow {
public:
    TestWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags)
        : BWindow(frame, title, look, feel, flags) {}

    void FrameMoved(BPoint where) override { say("moved %g %g", where.x, where.y); }
    void FrameResized(float width, float height) override { say("resized %g %g", width, height); }
    void WindowActivated(bool active) override { say("activated %d", active ? 1 : 0); }
    void WorkspaceActivated(int32 workspace, bool active) override {
        say("workspace-activated %d %d", int(workspace), active ? 1 : 0);
    }
    void WorkspacesChanged(uint32 oldSet, uint32 newSet) override {
        say("workspaces-changed %u %u", unsigned(oldSet), unsigned(newSet));
    }
    bool QuitRequested() override {
        say("quit-requested");
        release_sem(gDone);
        return false;  // main quits the window and the program
    }
};

bool pair(const char* text, float* a, float* b) {
    return sscanf(text, "%f,%f", a, b) == 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string look = "borderless";
    std::string title = "e2e window";
    float x = 100;
    float y = 100;
    float width = 300;
    float height = 100;
    uint32 flags = 0;
    uint32 resizingMode = B_FOLLOW_ALL;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (arg == "--look") {
            look = value;
            ++i;
        } else if (arg == "--at") {
            pair(value, &x, &y);
            ++i;
        } else if (arg == "--size") {
            pair(value, &width, &height);
            ++i;
        } else if (arg == "--title") {
            title = value;
            ++i;
        } else if (arg == "--not-resizable") {
            flags |= B_NOT_RESIZABLE;
        } else if (arg == "--fixed-view") {
            resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP;
        }
    }
    window_look windowLook = B_NO_BORDER_WINDOW_LOOK;
    window_feel feel = B_NORMAL_WINDOW_FEEL;
    if (look == "titled") {
        windowLook = B_TITLED_WINDOW_LOOK;
    } else if (look == "document") {
        windowLook = B_DOCUMENT_WINDOW_LOOK;
    } else if (look == "floating") {
        windowLook = B_FLOATING_WINDOW_LOOK;
        feel = B_FLOATING_APP_WINDOW_FEEL;
    } else if (look == "modal") {
        windowLook = B_MODAL_WINDOW_LOOK;
        feel = B_MODAL_APP_WINDOW_FEEL;
    }
    gDone = create_sem(0, "e2e done");
    BRect frame(x, y, x + width - 1, y + height - 1);
    auto* window = new TestWindow(frame, title.c_str(), windowLook, feel, flags);
    auto* view =
        new PatternView(window->Bounds(), resizingMode, windowLook == B_NO_BORDER_WINDOW_LOOK);
    window->AddChild(view);
    view->MakeFocus(true);  // keys go to the focus view
    // Before Show, so that it comes before every line of the window's thread.
    say("driver %s", server::Server::Get().CurrentDriver().Name());
    window->Show();

    // Commands from the test on the main thread; the end of stdin quits too.
    std::thread commands([window, view] {
        std::string line;
        while (std::getline(std::cin, line)) {
            float a = 0;
            float b = 0;
            unsigned mask = 0;
            int seed = 0;
            if (sscanf(line.c_str(), "move %f %f", &a, &b) == 2) {
                if (window->Lock()) {
                    window->MoveTo(a, b);
                    window->Unlock();
                }
            } else if (sscanf(line.c_str(), "workspaces %u", &mask) == 1) {
                if (window->Lock()) {
                    window->SetWorkspaces(mask);
                    window->Unlock();
                }
            } else if (sscanf(line.c_str(), "pattern %d", &seed) == 1) {
                if (window->Lock()) {
                    view->SetSeed(seed);
                    window->Unlock();
                }
            } else if (line.rfind("copy ", 0) == 0) {
                server::Server::Get().CurrentDriver().SetClipboard(line.substr(5));
                say("copied");
            } else if (line == "paste") {
                std::string text;
                if (server::Server::Get().CurrentDriver().GetClipboard(&text)) {
                    say("clipboard %s", text.c_str());
                } else {
                    say("clipboard-none");
                }
            } else if (line == "quit") {
                break;
            }
        }
        release_sem(gDone);
    });
    commands.detach();
    acquire_sem(gDone);
    if (window->Lock()) {
        window->Quit();
    }
    say("quit");
    _exit(0);  // the command thread may still block on stdin
}
