// An X session for end-to-end tests: a private Xvfb (24-bit, 1280x1024) on a
// display number it picks itself, optionally openbox with four desktops, and
// the tools a test uses on it: xdotool for the pointer and keys, wmctrl for
// desktops and windows, xwininfo for geometry, xwd + ImageMagick for
// screenshots; twm in place of openbox where a test needs a window manager
// without EWMH. Everything it starts is stopped by process id when it goes.
//
//   std::string why;
//   auto x = e2e::XSession::Start({.windowManager = true}, &why);
//   if (!x) GTEST_SKIP() << why;
//   auto app = x->Launch({program, "--look", "titled"});
//   x->Tool({"xdotool", "mousemove", "100", "100", "click", "1"});
//   e2e::Shot shot = x->Screenshot("after-click");
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/support/Process.h"

namespace e2e {

// A screenshot: 8-bit R, G, B, rows top to bottom.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    std::string path;  // the PNG it was saved as

    bool Valid() const { return width > 0; }
    // R, G, B of a pixel packed as 0xRRGGBB.
    unsigned At(int x, int y) const;
};

// Pixels of shot inside the rectangle (x, y, w, h) whose channels differ from
// expected(x - left, y - top) (0xRRGGBB) by more than tolerance.
int count_mismatches(const Shot& shot, int left, int top, int width, int height,
                     const std::function<unsigned(int, int)>& expected, int tolerance = 0);

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Mapped, with every ancestor mapped: a window that exists but has not
    // been shown yet (or was hidden) is not.
    bool viewable = false;
};

// Polls until the condition holds or the deadline passes.
bool wait_until(const std::function<bool()>& condition, int timeoutMs = 10000);

class XSession {
public:
    struct Options {
        bool windowManager = false;  // openbox with four desktops
        // twm instead: a window manager of the old school that reparents
        // and decorates every window but knows no EWMH, so it neither
        // carries drags (_NET_WM_MOVERESIZE) nor offers desktops.
        bool twm = false;
    };

    // Null (with the reason) when Xvfb is not installed or does not start.
    static std::unique_ptr<XSession> Start(const Options& options, std::string* whyNot);
    ~XSession();

    const std::string& DisplayName() const { return fDisplay; }
    // DISPLAY for a child, and the x11 driver.
    Environment Env() const;

    // A program on this display, its stdin and stdout piped.
    std::unique_ptr<Process> Launch(const std::vector<std::string>& argv,
                                    const Environment& extra = {});
    // A tool run to its end (xdotool, wmctrl...).
    RunResult Tool(const std::vector<std::string>& argv, int timeoutMs = 10000);

    // The content window of a top-level window by its title (xwininfo).
    std::optional<Geometry> WindowGeometry(const std::string& title);
    // The whole screen, saved as <output dir>/<name>.png and read back.
    Shot Screenshot(const std::string& name);

    // Ends the window manager (SIGTERM), as one that is replaced or quits
    // leaves the display: its windows back on the root, and its EWMH check
    // property (_NET_SUPPORTING_WM_CHECK) still on the root, naming a window
    // that is gone.
    void StopWindowManager();

    // Ends the X server at once (SIGKILL), as a crash would: for what a
    // program does when its display goes away. The session is of no use
    // afterwards.
    void KillServer();

    // Where screenshots go: build/<preset>/test-output/e2e/.
    static std::string OutputDir();

private:
    XSession() = default;

    std::string fDisplay;
    std::string fHome;  // a scratch home for openbox's configuration
    std::unique_ptr<Process> fServer;
    std::unique_ptr<Process> fWindowManager;
};

}  // namespace e2e
