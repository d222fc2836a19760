// The robot: a test's hands and eyes on the window server. It acts as a user
// would (pointer, buttons, keys, workspace switches, moving a window to other
// workspaces), through the same entry points a display driver uses, and reads
// back what is on the screen. Never linked into the add-on.
//
//   robot::Robot robot;                       // fresh pointer, workspace 0
//   auto meter = robot.WaitForWindow("METER");
//   robot.Press(meter->frame.LeftTop() + BPoint(10, 10));
//   robot.MoveTo(BPoint(400, 300));
//   robot.Release();
//   robot.Wheel(list, 1);                     // one notch down
//   robot.TypeKey('p', B_COMMAND_KEY);
//   ASSERT_TRUE(robot::WaitFor([&] { return seen.load(); }));
//   server::Image shot = robot.Screen();      // robot.Save(shot, "name")
//
// Input is posted to the windows' queues; a test waits for its effect with
// WaitFor (real time, so it works while the platform clock is manual). When a
// test fails, the screen is written to $VU_TEST_OUTPUT/<suite>.<test>.png.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "interface/InterfaceDefs.h"
#include "interface/Point.h"
#include "server/Server.h"

namespace robot {

using server::Image;
using server::WindowInfo;

// Real-time patience for another thread, in microseconds.
constexpr bigtime_t kPatience = 5'000'000;

// Polls the condition until it holds or the real-time deadline passes.
bool WaitFor(const std::function<bool()>& condition, bigtime_t timeout = kPatience);

class Robot {
public:
    // Releases any buttons and keys left pressed and shows workspace 0.
    // While a robot lives, the screen is attended: alerts wait for the
    // robot to answer them (without one, the headless screen prints an alert
    // and answers it at once).
    Robot();
    Robot(const Robot& other);
    Robot& operator=(const Robot&) = delete;
    ~Robot();

    std::vector<WindowInfo> Windows() const;  // bottom to top
    std::optional<WindowInfo> FindWindow(const std::string& title) const;
    // Waits until a window of that title is shown.
    std::optional<WindowInfo> WaitForWindow(const std::string& title,
                                            bigtime_t timeout = kPatience) const;

    // The pixels last presented by the window, and the composed screen (the
    // headless driver composes it; another driver may not offer it: then the
    // image is empty).
    Image WindowPixels(const std::string& title) const;
    Image Screen() const;
    // Writes the image to $VU_TEST_OUTPUT/<name>.png (or to the path if it
    // ends in .png); returns the path, empty on failure.
    static std::string Save(const Image& image, const std::string& name);

    // The pointer, in screen coordinates; buttons as B_PRIMARY_MOUSE_BUTTON.
    void MoveTo(BPoint screen);
    void Press(BPoint screen, uint32 buttons = B_PRIMARY_MOUSE_BUTTON);
    void Press(uint32 buttons = B_PRIMARY_MOUSE_BUTTON);
    void Release(uint32 buttons = B_PRIMARY_MOUSE_BUTTON);
    void Click(BPoint screen, uint32 buttons = B_PRIMARY_MOUSE_BUTTON);
    // Moves the pointer there and turns the wheel by dy notches (positive:
    // down, towards the user).
    void Wheel(BPoint screen, float dy);
    BPoint Pointer() const;

    // Keys: a character with modifiers (B_COMMAND_KEY is Ctrl), or special
    // keys by their byte (B_TAB, B_ENTER, B_LEFT_ARROW...).
    void KeyDown(char key, uint32 modifiers = 0);
    void KeyUp(char key, uint32 modifiers = 0);
    void TypeKey(char key, uint32 modifiers = 0);
    void TypeText(const std::string& text);

    // Workspaces, as a user or the window manager changes them.
    void SwitchWorkspace(int32 workspace);
    bool SetWindowWorkspaces(const std::string& title, uint32 workspaces);

private:
    server::Server& fServer;
    BPoint fPointer;
    uint32 fButtons = 0;
};

}  // namespace robot
