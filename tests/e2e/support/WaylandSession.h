// A Wayland session for end-to-end tests: a private headless compositor in a
// runtime directory of its own, and what a test does on it.
// - sway (wlroots' headless backend, pixman rendering): the layer shell, a
//   virtual pointer the test moves and clicks (wlr-virtual-pointer) and a
//   virtual keyboard it types on (one for the whole session, so that no
//   program misses a key while its keyboard comes), screenshots with grim,
//   outputs set with swaymsg. sway refuses to run as root: as root it runs as the
//   unprivileged user nobody, in a runtime directory that user owns.
// - weston (its headless backend): xdg-shell alone, no input, no
//   screenshots; for what must work without the layer shell.
// Everything it starts is stopped by process id when it goes. Children get
// the session's variables in place of the inherited ones (a desktop's own
// WAYLAND_DISPLAY and DISPLAY never leak in).
//
//   std::string why;
//   auto wl = e2e::WaylandSession::Start(e2e::WaylandSession::kSway, &why);
//   if (!wl) GTEST_SKIP() << why;
//   auto app = wl->Launch({program});
//   wl->Click(110, 120, 1);
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/support/Process.h"
#include "tests/e2e/support/XSession.h"

struct wl_display;
struct wl_registry;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;
struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace e2e {

class WaylandSession {
public:
    enum Compositor { kSway, kWeston };

    // Null (with the reason) when the compositor is not installed or does
    // not start. xwayland (sway only): with XWayland running from the start.
    static std::unique_ptr<WaylandSession> Start(Compositor compositor, std::string* whyNot,
                                                 bool xwayland = false);
    ~WaylandSession();

    // WAYLAND_DISPLAY and XDG_RUNTIME_DIR for a child and the wayland driver.
    Environment Env() const;
    std::unique_ptr<Process> Launch(const std::vector<std::string>& argv,
                                    const Environment& extra = {});
    // XWayland's display (":N"), empty without it; x11 is what a program
    // there is told to use: DISPLAY and the x11 driver.
    const std::string& XDisplay() const { return fXDisplay; }
    Environment X11Env() const;
    RunResult Tool(const std::vector<std::string>& argv, int timeoutMs = 10000);

    // Ends the compositor at once (SIGKILL), as a crash would. The session
    // is of no use afterwards.
    void KillServer();

    // sway only. The output's scale (1 to 4; fractions as sway takes them).
    bool SetScale(const std::string& scale);
    // The whole output as shown (its pixels: twice the screen at scale 2),
    // saved as <output dir>/<name>.png and read back.
    Shot Screenshot(const std::string& name);
    // A PNG's pixels (a program's --snapshot, say).
    Shot ReadPng(const std::string& path);
    // The virtual pointer, in the screen's coordinates; buttons are 1
    // (primary), 2 (middle), 3 (secondary), as xdotool counts them.
    bool MoveTo(int x, int y);
    bool Press(int button);
    bool Release(int button);
    bool Click(int x, int y, int button);
    // A key pressed and let go (an evdev code: KEY_P...), with Ctrl held
    // down around it when ctrl is set.
    bool Key(unsigned code, bool ctrl = false);
    // A key held down until let go.
    bool KeyDown(unsigned code);
    bool KeyUp(unsigned code);

private:
    WaylandSession() = default;
    bool ConnectInput();
    bool Flush();

    Compositor fCompositor = kSway;
    std::string fRuntimeDir;
    std::string fSocket;  // WAYLAND_DISPLAY
    std::string fIpc;     // sway's IPC socket
    std::string fXDisplay;
    int fWidth = 1280;
    int fHeight = 1024;
    std::unique_ptr<Process> fServer;
    wl_display* fDisplay = nullptr;  // the test's own connection, for the pointer
    wl_registry* fRegistry = nullptr;
    zwlr_virtual_pointer_manager_v1* fPointerManager = nullptr;
    zwlr_virtual_pointer_v1* fPointer = nullptr;
    wl_seat* fSeat = nullptr;
    zwp_virtual_keyboard_manager_v1* fKeyboardManager = nullptr;
    zwp_virtual_keyboard_v1* fKeyboard = nullptr;
    unsigned fCtrlMask = 0;  // Control's modifier bit in the keyboard's keymap
    unsigned fTime = 0;      // milliseconds, for the pointer's events
};

}  // namespace e2e
