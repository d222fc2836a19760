#include "tests/e2e/support/XSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef VU_TEST_OUTPUT_DIR
#define VU_TEST_OUTPUT_DIR "test-output"
#endif

namespace e2e {

namespace {

constexpr const char* kConvert = "/usr/bin/convert";  // not the stand-in in /usr/local

bool installed(const std::string& tool) {
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
        if (access((dir + tool).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

const char* kOpenboxRc = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>4</number><firstdesk>1</firstdesk><popupTime>0</popupTime></desktops>
  <theme><name>Clearlooks</name></theme>
</openbox_config>
)";

// A binary PPM (P6, maxval 255) as ImageMagick writes it, comments and all.
bool parse_ppm(const std::string& data, Shot* shot) {
    size_t at = 0;
    auto number = [&]() -> long {
        for (;;) {
            while (at < data.size() && isspace(uint8_t(data[at]))) {
                ++at;
            }
            if (at < data.size() && data[at] == '#') {
                at = data.find('\n', at);
                if (at == std::string::npos) {
                    return -1;
                }
                continue;
            }
            break;
        }
        long value = 0;
        bool any = false;
        while (at < data.size() && isdigit(uint8_t(data[at]))) {
            value = value * 10 + (data[at++] - '0');
            any = true;
        }
        return any ? value : -1;
    };
    if (data.compare(0, 2, "P6") != 0) {
        return false;
    }
    at = 2;
    long width = number();
    long height = number();
    long maxval = number();
    if (width <= 0 || height <= 0 || maxval != 255) {
        return false;
    }
    ++at;  // the one whitespace byte before the pixels
    size_t bytes = size_t(width) * size_t(height) * 3;
    if (data.size() < at + bytes) {
        return false;
    }
    shot->width = int(width);
    shot->height = int(height);
    shot->rgb.assign(data.begin() + long(at), data.begin() + long(at + bytes));
    return true;
}

}  // namespace

unsigned Shot::At(int x, int y) const {
    const unsigned char* p = rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
    return unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2];
}

int count_mismatches(const Shot& shot, int left, int top, int width, int height,
                     const std::function<unsigned(int, int)>& expected, int tolerance) {
    int wrong = 0;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) {
                ++wrong;
                continue;
            }
            unsigned got = shot.At(x, y);
            unsigned want = expected(x - left, y - top);
            for (int shift : {16, 8, 0}) {
                if (std::abs(int((got >> shift) & 0xff) - int((want >> shift) & 0xff)) >
                    tolerance) {
                    ++wrong;
                    break;
                }
            }
        }
    }
    return wrong;
}

bool wait_until(const std::function<bool()>& condition, int timeoutMs) {
    long long deadline = now_ms() + timeoutMs;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (now_ms() >= deadline) {
            return false;
        }
        pollfd none = {-1, 0, 0};
        poll(&none, 0, 20);  // polling interval between checks, not a wait for an effect
    }
}

std::string XSession::OutputDir() {
    std::string dir = std::string(VU_TEST_OUTPUT_DIR) + "/e2e";
    std::filesystem::create_directories(dir);
    return dir;
}

std::unique_ptr<XSession> XSession::Start(const Options& options, std::string* whyNot) {
    if (!installed("Xvfb")) {
        *whyNot = "Xvfb is not installed (scripts/bootstrap installs xvfb)";
        return nullptr;
    }
    for (const char* tool : {"xdotool", "xwd", "xwininfo"}) {
        if (!installed(tool)) {
            *whyNot = std::string(tool) + " is not installed (scripts/bootstrap installs it)";
            return nullptr;
        }
    }
    if (access(kConvert, X_OK) != 0) {
        *whyNot = "ImageMagick's /usr/bin/convert is not installed";
        return nullptr;
    }
    auto session = std::unique_ptr<XSession>(new XSession());
    // -displayfd: the server picks a free display number and writes it to
    // the descriptor, once it accepts connections.
    int fds[2];
    if (pipe(fds) != 0 || fcntl(fds[0], F_SETFD, FD_CLOEXEC) != 0) {
        *whyNot = "no pipe";
        return nullptr;
    }
    std::string fdText = std::to_string(fds[1]);
    session->fServer = Process::Start({"Xvfb", "-displayfd", fdText, "-screen", "0", "1280x1024x24",
                                       "-nolisten", "tcp", "-noreset"});
    close(fds[1]);
    std::string number;
    long long deadline = now_ms() + 15000;
    while (session->fServer && now_ms() < deadline) {
        pollfd fd = {fds[0], POLLIN, 0};
        if (poll(&fd, 1, int(deadline - now_ms())) <= 0) {
            break;
        }
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        *whyNot = "Xvfb did not start";
        return nullptr;
    }
    session->fDisplay = ":" + number;

    if (options.twm) {
        if (!installed("twm")) {
            *whyNot = "twm is not installed (scripts/bootstrap installs it)";
            return nullptr;
        }
        Environment env = session->Env();
        // Its warnings of fonts missing for other charsets go nowhere.
        session->fWindowManager = Process::Start({"sh", "-c", "exec twm 2>/dev/null"}, env);
        // It makes its windows once it holds the screen's redirection.
        bool ready = wait_until(
            [&] {
                RunResult tree = session->Tool({"xwininfo", "-root", "-children"}, 2000);
                return tree.status == 0 && tree.out.find(" 0 children") == std::string::npos;
            },
            15000);
        if (!ready) {
            *whyNot = "twm did not come up";
            return nullptr;
        }
    } else if (options.windowManager) {
        if (!installed("openbox") || !installed("wmctrl")) {
            *whyNot = "openbox or wmctrl is not installed (scripts/bootstrap installs them)";
            return nullptr;
        }
        char scratch[] = "/tmp/vu-e2e-XXXXXX";
        if (!mkdtemp(scratch)) {
            *whyNot = "no scratch directory";
            return nullptr;
        }
        session->fHome = scratch;
        std::string rc = session->fHome + "/rc.xml";
        std::ofstream(rc) << kOpenboxRc;
        Environment env = session->Env();
        env.emplace_back("HOME", session->fHome);
        env.emplace_back("XDG_CONFIG_HOME", session->fHome);
        env.emplace_back("XDG_CACHE_HOME", session->fHome);
        session->fWindowManager = Process::Start({"openbox", "--config-file", rc}, env);
        bool ready = wait_until(
            [&] {
                RunResult desktops = session->Tool({"wmctrl", "-d"}, 2000);
                return desktops.status == 0 &&
                       std::count(desktops.out.begin(), desktops.out.end(), '\n') == 4;
            },
            15000);
        if (!ready) {
            *whyNot = "openbox did not come up with four desktops";
            return nullptr;
        }
    }
    return session;
}

XSession::~XSession() {
    fWindowManager.reset();
    fServer.reset();
    if (!fHome.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(fHome, ignored);
    }
}

void XSession::StopWindowManager() {
    if (fWindowManager) {
        fWindowManager->Stop();
    }
}

void XSession::KillServer() {
    if (fServer) {
        kill(fServer->Pid(), SIGKILL);
        fServer->WaitExit(10000);
    }
}

Environment XSession::Env() const {
    // GDK_SCALE set by a desktop session would scale the meter of every test.
    return {{"DISPLAY", fDisplay}, {"VU_DRIVER", "x11"}, {"GDK_SCALE", ""}};
}

std::unique_ptr<Process> XSession::Launch(const std::vector<std::string>& argv,
                                          const Environment& extra) {
    Environment env = Env();
    env.insert(env.end(), extra.begin(), extra.end());
    return Process::Start(argv, env, true);
}

RunResult XSession::Tool(const std::vector<std::string>& argv, int timeoutMs) {
    return run(argv, Env(), timeoutMs);
}

std::optional<Geometry> XSession::WindowGeometry(const std::string& title) {
    RunResult info = Tool({"xwininfo", "-name", title});
    if (info.status != 0) {
        return std::nullopt;
    }
    Geometry geometry;
    int found = 0;
    std::istringstream lines(info.out);
    std::string line;
    auto field = [&](const char* name, int* value) {
        size_t at = line.find(name);
        if (at != std::string::npos) {
            *value = atoi(line.c_str() + at + strlen(name));
            ++found;
        }
    };
    while (std::getline(lines, line)) {
        field("Absolute upper-left X:", &geometry.x);
        field("Absolute upper-left Y:", &geometry.y);
        field("Width:", &geometry.width);
        field("Height:", &geometry.height);
        if (line.find("Map State: IsViewable") != std::string::npos) {
            geometry.viewable = true;
        }
    }
    if (found != 4) {
        return std::nullopt;
    }
    return geometry;
}

Shot XSession::Screenshot(const std::string& name) {
    Shot shot;
    std::string path = OutputDir() + "/" + name + ".png";
    RunResult saved = Tool(
        {"sh", "-c", "xwd -root -silent | " + std::string(kConvert) + " xwd:- png:'" + path + "'"},
        15000);
    if (saved.status != 0) {
        return shot;
    }
    RunResult pixels = run({kConvert, path, "-depth", "8", "ppm:-"}, {}, 15000);
    if (pixels.status == 0 && parse_ppm(pixels.out, &shot)) {
        shot.path = path;
    } else {
        shot = Shot();
    }
    return shot;
}

}  // namespace e2e
