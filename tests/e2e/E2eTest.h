// The fixture of the end-to-end tests: a private X session (with openbox
// when the test asks for a window manager) and the test window program on
// it. Skips with the reason where Xvfb or a tool is missing.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/programs/Pattern.h"
#include "tests/e2e/support/XSession.h"

namespace e2e {

class E2eTest : public ::testing::Test {
protected:
    void StartSession(bool windowManager, bool twm = false) {
        std::string why;
        fSession = XSession::Start({.windowManager = windowManager, .twm = twm}, &why);
        if (!fSession) {
            GTEST_SKIP() << why;
        }
    }

    // The test window program; waits until it has drawn its first frame.
    std::unique_ptr<Process> OpenWindow(const std::vector<std::string>& args) {
        return OpenProgram(E2E_WINDOW_PROGRAM, args);
    }

    // A test program that announces its driver and says "drawn" once its
    // window drew.
    std::unique_ptr<Process> OpenProgram(const std::string& path,
                                         const std::vector<std::string>& args) {
        std::vector<std::string> argv = {path};
        argv.insert(argv.end(), args.begin(), args.end());
        auto program = fSession->Launch(argv);
        EXPECT_TRUE(program) << "cannot start " << path;
        if (program) {
            EXPECT_TRUE(program->WaitForLine("driver x11")) << "not on the x11 driver";
            EXPECT_TRUE(program->WaitForLine("drawn")) << "the window never drew";
        }
        return program;
    }

    // Waits until the screen shows the test pattern at (x, y), exactly; the
    // last screenshot stays in the test output as <name>.png.
    bool WaitForPattern(int x, int y, int seed, const std::string& name, int width = 300,
                        int height = 100) {
        int wrong = -1;
        bool shown = wait_until(
            [&] {
                Shot shot = fSession->Screenshot(name);
                wrong = shot.Valid() ? count_mismatches(shot, x, y, width, height,
                                                        [seed](int px, int py) {
                                                            return e2e_pattern(px, py, seed);
                                                        })
                                     : -1;
                return wrong == 0;
            },
            10000);
        if (!shown) {
            ADD_FAILURE() << wrong << " pixels differ from the pattern at " << x << "," << y
                          << " (see " << XSession::OutputDir() << "/" << name << ".png)";
        }
        return shown;
    }

    // Waits until xwininfo shows the window's content at this place and size.
    bool WaitForGeometry(const std::string& title, int x, int y, int width, int height) {
        std::optional<Geometry> last;
        bool there = wait_until([&] {
            last = fSession->WindowGeometry(title);
            return last && last->x == x && last->y == y && last->width == width &&
                   last->height == height;
        });
        if (!there) {
            ADD_FAILURE() << "window \"" << title << "\" at "
                          << (last ? std::to_string(last->x) + "," + std::to_string(last->y) + " " +
                                         std::to_string(last->width) + "x" +
                                         std::to_string(last->height)
                                   : std::string("(not found)"))
                          << ", wanted " << x << "," << y << " " << width << "x" << height;
        }
        return there;
    }

    // Drags the window of that title with the primary button from (x, y)
    // by (dx, dy) and lets go; true once its content is at its place before
    // the drag plus (dx, dy). A window manager that carries the drag
    // (_NET_WM_MOVERESIZE) moves the window only on pointer motion after it
    // took the drag up, as it does under a hand that keeps moving: the
    // pointer is moved on, one pixel away and back, until the window is
    // there.
    bool Drag(const std::string& title, int x, int y, int dx, int dy) {
        std::optional<Geometry> before = fSession->WindowGeometry(title);
        if (!before) {
            ADD_FAILURE() << "no window \"" << title << "\" to drag";
            return false;
        }
        const std::string toX = std::to_string(x + dx);
        const std::string toY = std::to_string(y + dy);
        const std::string nearX = std::to_string(x + dx + 1);
        Tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"});
        Tool({"xdotool", "mousemove", toX, toY});
        std::optional<Geometry> last;
        bool there = wait_until([&] {
            last = fSession->WindowGeometry(title);
            if (last && last->x == before->x + dx && last->y == before->y + dy) {
                return true;
            }
            Tool({"xdotool", "mousemove", nearX, toY, "mousemove", toX, toY});
            return false;
        });
        Tool({"xdotool", "mouseup", "1"});
        if (!there) {
            ADD_FAILURE() << "window \"" << title << "\" dragged by " << dx << "," << dy << " from "
                          << before->x << "," << before->y << " is at "
                          << (last ? std::to_string(last->x) + "," + std::to_string(last->y)
                                   : std::string("(not found)"));
        }
        return there;
    }

    // The window's line in the window manager's list (wmctrl -l), which
    // ends with its title; none until the window manager manages it.
    std::optional<std::string> ManagedEntry(const std::string& title) {
        std::istringstream lines(fSession->Tool({"wmctrl", "-l"}).out);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.size() >= title.size() &&
                line.compare(line.size() - title.size(), title.size(), title) == 0) {
                return line;
            }
        }
        return std::nullopt;
    }

    // Waits until the window manager manages the window: a window exists,
    // at its place, before then, but wmctrl finds no window of that title
    // to move or close.
    bool WaitForManaged(const std::string& title) {
        bool managed = wait_until([&] { return ManagedEntry(title).has_value(); });
        if (!managed) {
            ADD_FAILURE() << "the window manager never took window \"" << title << "\"";
        }
        return managed;
    }

    // xwininfo's report on the window of that title (empty: none).
    std::string WindowInfo(const std::string& title) {
        RunResult info = fSession->Tool({"xwininfo", "-name", title});
        return info.status == 0 ? info.out : std::string();
    }

    // One property of the window of that title as xprop prints it.
    std::string Property(const std::string& title, const std::string& property) {
        return fSession->Tool({"xprop", "-name", title, property}).out;
    }

    // The X id of the window of that title, "0x..." (empty: none).
    std::string WindowId(const std::string& title) {
        std::string info = WindowInfo(title);
        size_t at = info.find("Window id: ");
        if (at == std::string::npos) {
            return {};
        }
        at += strlen("Window id: ");
        return info.substr(at, info.find(' ', at) - at);
    }

    // Waits until the window of that title has the X input focus, which a
    // window manager gives some time after the click that asks for it: keys
    // typed before then go elsewhere.
    bool WaitForFocus(const std::string& title) {
        std::string id = WindowId(title);
        if (id.empty()) {
            ADD_FAILURE() << "no window \"" << title << "\"";
            return false;
        }
        unsigned long wanted = std::stoul(id, nullptr, 16);
        bool focused = wait_until([&] {
            RunResult focus = fSession->Tool({"xdotool", "getwindowfocus"});
            return focus.status == 0 && std::strtoul(focus.out.c_str(), nullptr, 10) == wanted;
        });
        if (!focused) {
            ADD_FAILURE() << "window \"" << title << "\" never got the keyboard focus";
        }
        return focused;
    }

    RunResult Tool(const std::vector<std::string>& argv) {
        RunResult result = fSession->Tool(argv);
        EXPECT_EQ(result.status, 0) << argv[0] << " failed";
        return result;
    }

    static std::string Name() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        return name;
    }

    std::unique_ptr<XSession> fSession;
};

}  // namespace e2e
