// Where the x11 driver believes a window is, against a window manager of the
// test's own on a private Xvfb: a second connection that holds the root's
// redirection and answers the driver's requests as each case scripts (a
// refused move with and without a word, a frame with weston's synthetic
// events, a move of its own that it keeps quiet about, a drag it carries).
// What the core would believe is followed from the driver's reports, and the
// presses are real (xdotool): a press must hit the window where it really
// is. Skipped where Xvfb is missing.
#include <gtest/gtest.h>
#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "server/x11/X11Driver.h"
#include "tests/e2e/support/Process.h"
#include "tests/e2e/support/XSession.h"

// Points in failure messages as x,y.
void PrintTo(const BPoint& point, std::ostream* out) {
    *out << point.x << "," << point.y;
}

namespace {

using server::x11::X11Driver;

constexpr int32 kWindow = 1;
constexpr int kWidth = 120;
constexpr int kHeight = 80;

BRect frame_at(int x, int y) {
    return BRect(float(x), float(y), float(x + kWidth - 1), float(y + kHeight - 1));
}

// The driver's reports, with the frame the core would believe: the one the
// test set, then every reported move. A press is kept with the point the
// core would give the window (the pointer less the believed corner).
class Recorder final : public server::DisplayEvents {
public:
    struct Press {
        BPoint screen;
        BPoint hit;
        uint32 buttons;
    };

    void Set(BPoint corner) {
        std::lock_guard lock(fLock);
        fBelieved = corner;
    }
    BPoint Believed() {
        std::lock_guard lock(fLock);
        return fBelieved;
    }
    std::vector<BPoint> Moves() {
        std::lock_guard lock(fLock);
        return fMoves;
    }
    std::vector<Press> Presses() {
        std::lock_guard lock(fLock);
        return fPresses;
    }
    bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
        std::unique_lock lock(fLock);
        return fChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return condition(); });
    }
    // Under the lock, for WaitFor's conditions.
    const std::vector<BPoint>& moves() const { return fMoves; }
    const std::vector<Press>& presses() const { return fPresses; }
    BPoint believed() const { return fBelieved; }

    void WindowMoved(int32 window, BPoint leftTop) override {
        std::lock_guard lock(fLock);
        if (window == kWindow) {
            fBelieved = leftTop;
            fMoves.push_back(leftTop);
        }
        fChanged.notify_all();
    }
    void PointerButtons(BPoint screen, uint32 buttons, int32 window) override {
        std::lock_guard lock(fLock);
        if (window == kWindow) {
            fPresses.push_back({screen, screen - fBelieved, buttons});
        }
        fChanged.notify_all();
    }
    void PointerMoved(BPoint, uint32, int32) override {}
    void Key(bool, const char*, int32, int32, uint32, int32) override {}
    void ModifiersChanged(uint32) override {}
    void WindowResized(int32, float, float) override {}
    void WindowCloseRequested(int32) override {}
    void WindowActivated(int32) override {}
    void WindowWorkspacesChanged(int32, uint32) override {}
    void WorkspaceSwitched(int32) override {}
    void PointerWheel(BPoint, float, float, int32) override {}

private:
    std::mutex fLock;  // guards everything below; reports come on the display thread
    std::condition_variable fChanged;
    BPoint fBelieved;
    std::vector<BPoint> fMoves;
    std::vector<Press> fPresses;
};

// The test's window manager. It maps what asks to be mapped (unless a case
// takes the request itself) and otherwise does only what the case says.
class ScriptedManager {
public:
    ScriptedManager(const std::string& display, bool carriesDrags) {
        fDisplay = XOpenDisplay(display.c_str());
        if (!fDisplay) {
            return;
        }
        fRoot = DefaultRootWindow(fDisplay);
        XSelectInput(fDisplay, fRoot, SubstructureRedirectMask | SubstructureNotifyMask);
        if (carriesDrags) {
            // What EWMH asks of a window manager for a client to trust it.
            fCheck = XCreateSimpleWindow(fDisplay, fRoot, -10, -10, 1, 1, 0, 0, 0);
            long check = long(fCheck);
            Atom wmCheck = XInternAtom(fDisplay, "_NET_SUPPORTING_WM_CHECK", False);
            for (Window window : {fRoot, fCheck}) {
                XChangeProperty(fDisplay, window, wmCheck, XA_WINDOW, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(&check), 1);
            }
            long supported = long(XInternAtom(fDisplay, "_NET_WM_MOVERESIZE", False));
            XChangeProperty(fDisplay, fRoot, XInternAtom(fDisplay, "_NET_SUPPORTED", False),
                            XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&supported), 1);
        }
        XSync(fDisplay, False);
    }
    ~ScriptedManager() {
        if (fDisplay) {
            XCloseDisplay(fDisplay);
        }
    }
    bool Ready() const { return fDisplay != nullptr; }
    Display* X() const { return fDisplay; }

    // The next event of that type, handling MapRequests on the way unless
    // that is the type asked for.
    std::optional<XEvent> Next(int type, int timeoutMs = 5000) {
        const long long deadline = e2e::now_ms() + timeoutMs;
        for (;;) {
            while (XPending(fDisplay) > 0) {
                XEvent event;
                XNextEvent(fDisplay, &event);
                if (event.type == type) {
                    return event;
                }
                if (event.type == MapRequest) {
                    XMapWindow(fDisplay, event.xmaprequest.window);
                    XFlush(fDisplay);
                }
            }
            const long long left = deadline - e2e::now_ms();
            if (left <= 0) {
                return std::nullopt;
            }
            pollfd fd = {ConnectionNumber(fDisplay), POLLIN, 0};
            poll(&fd, 1, int(left));
        }
    }

    // What ICCCM asks of a window manager that leaves a window as it is: a
    // synthetic ConfigureNotify, here with the coordinates given.
    void Tell(Window window, int x, int y) {
        XEvent event = {};
        event.xconfigure.type = ConfigureNotify;
        event.xconfigure.event = window;
        event.xconfigure.window = window;
        event.xconfigure.x = x;
        event.xconfigure.y = y;
        event.xconfigure.width = kWidth;
        event.xconfigure.height = kHeight;
        XSendEvent(fDisplay, window, False, StructureNotifyMask, &event);
        XFlush(fDisplay);
    }

private:
    Display* fDisplay = nullptr;
    Window fRoot = None;
    Window fCheck = None;
};

class X11Frames : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string why;
        sSession = e2e::XSession::Start({}, &why).release();
        if (!sSession) {
            sWhyNot = new std::string(why);
        }
    }
    static void TearDownTestSuite() {
        delete sSession;
        sSession = nullptr;
    }

    void Start(bool carriesDrags) {
        if (!sSession) {
            GTEST_SKIP() << *sWhyNot;
        }
        fManager = std::make_unique<ScriptedManager>(sSession->DisplayName(), carriesDrags);
        ASSERT_TRUE(fManager->Ready());
        setenv("DISPLAY", sSession->DisplayName().c_str(), 1);
        fDriver.reset(X11Driver::Open(&fEvents));
        ASSERT_TRUE(fDriver);
    }
    void TearDown() override {
        fDriver.reset();
        fManager.reset();
    }

    // A borderless window at (x, y); the manager's MapRequest for it is the
    // caller's to answer.
    Window Create(int x, int y) {
        server::WindowDescription description;
        description.title = "frames";
        description.frame = frame_at(x, y);
        description.look = B_NO_BORDER_WINDOW_LOOK;
        fEvents.Set(BPoint(float(x), float(y)));
        fDriver->CreateWindow(kWindow, description);
        fDriver->ShowWindow(kWindow, true);
        std::optional<XEvent> request = fManager->Next(MapRequest);
        return request ? request->xmaprequest.window : None;
    }
    // The same, mapped where it asked to be.
    Window Open(int x, int y) {
        Window window = Create(x, y);
        if (window != None) {
            XMapWindow(fManager->X(), window);
            XSync(fManager->X(), False);
            WaitViewable();
        }
        return window;
    }
    void WaitViewable() {
        EXPECT_TRUE(e2e::wait_until([&] {
            auto geometry = sSession->WindowGeometry("frames");
            return geometry && geometry->viewable;
        })) << "the window was never shown";
    }
    // What the program does to move it: the core believes the new place.
    void Move(int x, int y) {
        fEvents.Set(BPoint(float(x), float(y)));
        fDriver->SetFrame(kWindow, frame_at(x, y));
    }
    // A real click there; the press as the core got it.
    std::optional<Recorder::Press> Click(int x, int y) {
        size_t before = fEvents.Presses().size();
        e2e::RunResult click = sSession->Tool(
            {"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
        EXPECT_EQ(click.status, 0);
        if (!fEvents.WaitFor([&] { return fEvents.presses().size() > before; })) {
            return std::nullopt;
        }
        return fEvents.Presses()[before];
    }
    bool Believes(int x, int y) {
        return fEvents.WaitFor([&] { return fEvents.believed() == BPoint(float(x), float(y)); });
    }

    static e2e::XSession* sSession;
    static std::string* sWhyNot;
    Recorder fEvents;
    std::unique_ptr<ScriptedManager> fManager;
    std::unique_ptr<X11Driver> fDriver;
};

e2e::XSession* X11Frames::sSession = nullptr;
std::string* X11Frames::sWhyNot = nullptr;

// A move the window manager refuses, saying nothing or telling the old
// place: the core ends up believing the old place, and a press there hits
// the window where the press really was.
TEST_F(X11Frames, ARefusedMoveIsTakenBack) {
    for (bool answers : {false, true}) {
        SCOPED_TRACE(answers ? "told the old place" : "not a word");
        Start(false);
        Window window = Open(100, 100);
        ASSERT_NE(window, None);
        Move(400, 300);
        std::optional<XEvent> request = fManager->Next(ConfigureRequest);
        ASSERT_TRUE(request) << "the move never reached the window manager";
        EXPECT_EQ(request->xconfigurerequest.x, 400);
        if (answers) {
            fManager->Tell(window, 100, 100);
        }
        EXPECT_TRUE(Believes(100, 100))
            << "believed " << fEvents.Believed().x << "," << fEvents.Believed().y;
        std::optional<Recorder::Press> press = Click(130, 120);
        ASSERT_TRUE(press) << "the press never came";
        EXPECT_EQ(press->hit, BPoint(30, 20));
        TearDown();
    }
}

// weston's way: the window in a frame, the synthetic event giving its offset
// inside the frame; the frame put so that the content is not where it was
// asked to be. Then the frame moved without a word, and a press.
TEST_F(X11Frames, AReparentedWindowIsWhereTheServerSaysAndAPressFindsItAfterASilentMove) {
    Start(false);
    Window window = Create(100, 100);
    ASSERT_NE(window, None);
    Display* x = fManager->X();
    Window frame = XCreateSimpleWindow(x, DefaultRootWindow(x), 104, 93, kWidth + 12, kHeight + 33,
                                       0, 0, 0xc0c0c0);
    XReparentWindow(x, window, frame, 6, 27);
    XMapWindow(x, window);
    XMapWindow(x, frame);
    XSync(x, False);
    fManager->Tell(window, 6, 27);
    WaitViewable();
    EXPECT_TRUE(Believes(110, 120));
    for (BPoint move : fEvents.Moves()) {
        EXPECT_NE(move, BPoint(6, 27)) << "took the offset inside the frame for the place";
    }

    XMoveWindow(x, frame, 300, 200);
    XSync(x, False);
    std::optional<Recorder::Press> press = Click(306 + 30, 227 + 20);
    ASSERT_TRUE(press) << "the press never came";
    EXPECT_EQ(fEvents.Believed(), BPoint(306, 227));
    EXPECT_EQ(press->hit, BPoint(30, 20));
}

// weston's way at the start: the window mapped in a frame at one place, the
// frame moved to another at once, and not a word of either: once things
// have settled, the core hears where the window is.
TEST_F(X11Frames, AWindowPlacedWithoutAWordIsFoundWhereItSettled) {
    Start(false);
    Window window = Create(100, 100);
    ASSERT_NE(window, None);
    Display* x = fManager->X();
    Window frame = XCreateSimpleWindow(x, DefaultRootWindow(x), 26, 5, kWidth + 12, kHeight + 33, 0,
                                       0, 0xc0c0c0);
    XReparentWindow(x, window, frame, 6, 27);
    XMapWindow(x, window);
    XMapWindow(x, frame);
    XMoveWindow(x, frame, 44, 59);
    XSync(x, False);
    EXPECT_TRUE(Believes(50, 86)) << "believed " << fEvents.Believed().x << ","
                                  << fEvents.Believed().y;
}

// A window manager that offers _NET_WM_MOVERESIZE: the program's move while
// the button is held becomes its drag, started where the button went down;
// it moves the window with its own grab held, and the release that only it
// sees still ends the press for the core, with no cancel sent.
TEST_F(X11Frames, ADragIsHandedToAWindowManagerThatOffersIt) {
    Start(true);
    Window window = Open(100, 100);
    ASSERT_NE(window, None);
    ASSERT_EQ(sSession->Tool({"xdotool", "mousemove", "130", "120", "mousedown", "1"}).status, 0);
    ASSERT_TRUE(fEvents.WaitFor([&] { return !fEvents.presses().empty(); }));
    Move(110, 95);

    Display* x = fManager->X();
    const Atom moveResize = XInternAtom(x, "_NET_WM_MOVERESIZE", False);
    std::optional<XEvent> message = fManager->Next(ClientMessage);
    ASSERT_TRUE(message) << "no drag was asked of the window manager";
    EXPECT_EQ(message->xclient.message_type, moveResize);
    EXPECT_EQ(message->xclient.window, window);
    const long expected[5] = {130, 120, 8, 1, 1};  // where, MOVE, button 1, a program
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(message->xclient.data.l[i], expected[i]) << "item " << i;
    }

    XGrabPointer(x, DefaultRootWindow(x), False, ButtonReleaseMask | PointerMotionMask,
                 GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    XMoveWindow(x, window, 300, 250);
    XSync(x, False);
    EXPECT_TRUE(Believes(300, 250));
    ASSERT_EQ(sSession->Tool({"xdotool", "mouseup", "1"}).status, 0);
    EXPECT_TRUE(fEvents.WaitFor([&] {
        return fEvents.presses().size() >= 2 && fEvents.presses().back().buttons == 0;
    })) << "the core never heard the release";
    XUngrabPointer(x, CurrentTime);
    XSync(x, False);
    while (XPending(x) > 0) {
        XEvent event;
        XNextEvent(x, &event);
        EXPECT_FALSE(event.type == ClientMessage && event.xclient.message_type == moveResize)
            << "a message after the drag: " << event.xclient.data.l[2];
    }
}

}  // namespace
