// A window for the controls' tests: it records every message its controls
// send (code and "be:value"), and lets the test act on a control as a user
// would, at points of the control's own coordinates.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "app/Message.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "tests/support/Robot.h"

namespace controls_test {

constexpr uint32 kPing = four_cc("ping");

struct Sent {
    uint32 what;
    int32 value;
};

class ControlWindow : public BWindow {
public:
    explicit ControlWindow(const char* title, BRect frame = BRect(100, 100, 499, 399))
        : BWindow(frame, title, B_TITLED_WINDOW, B_NOT_RESIZABLE) {
        background = new BView(Bounds(), "background", B_FOLLOW_ALL, B_WILL_DRAW);
        AddChild(background);
    }

    void MessageReceived(BMessage* message) override {
        if (message->what == kPing) {
            pings.fetch_add(1);
            return;
        }
        int32 value = -1;
        message->FindInt32("be:value", &value);
        std::lock_guard lock(fLock);
        fSent.push_back({message->what, value});
        fLast = *message;
    }

    std::vector<Sent> SentMessages() {
        std::lock_guard lock(fLock);
        return fSent;
    }
    size_t Count(uint32 what) {
        std::lock_guard lock(fLock);
        size_t count = 0;
        for (const Sent& sent : fSent) {
            count += sent.what == what;
        }
        return count;
    }
    BMessage Last() {
        std::lock_guard lock(fLock);
        return fLast;
    }

    // Waits until the window has handled everything posted to it so far.
    void Settle() {
        int32 before = pings.load();
        PostMessage(kPing);
        ASSERT_TRUE(robot::WaitFor([&] { return pings.load() > before; }));
    }

    BView* background;
    std::atomic<int32> pings = 0;

private:
    std::mutex fLock;
    std::vector<Sent> fSent;
    BMessage fLast;
};

// A point of the view's own coordinates on the screen (the window locked).
inline BPoint on_screen(BView* view, BPoint point) {
    BWindow* window = view->Window();
    EXPECT_TRUE(window->Lock());
    BPoint screen = view->ConvertToScreen(point);
    window->Unlock();
    return screen;
}

// Shows the window and waits until it is active.
inline void show(ControlWindow* window) {
    window->Show();
    ASSERT_TRUE(robot::Robot().WaitForWindow(window->Title()));
    ASSERT_TRUE(robot::WaitFor([&] { return window->IsActive(); }));
}

inline void quit(BWindow* window) {
    if (window && window->Lock()) {
        window->Quit();
    }
}

// Reads something of a control with its window locked.
template <typename F>
auto locked(BWindow* window, F read) {
    EXPECT_TRUE(window->Lock());
    auto result = read();
    window->Unlock();
    return result;
}

}  // namespace controls_test
