#include "tests/e2e/support/WaylandSession.h"

#include <linux/input-event-codes.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wayland-client.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/mman.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client.h"
#include "wlr-virtual-pointer-unstable-v1-client.h"

namespace e2e {

namespace {

constexpr const char* kConvert = "/usr/bin/convert";
constexpr uid_t kNobody = 65534;

bool installed(const std::string& tool) {
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
        if (access((dir + tool).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

const char* kSwayConfig = R"(output HEADLESS-1 resolution 1280x1024 position 0 0
focus_follows_mouse no
)";

struct Globals {
    zwlr_virtual_pointer_manager_v1* pointers = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
    wl_seat* seat = nullptr;
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        globals->pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    } else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
        globals->keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    } else if (strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat) {
        globals->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    }
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {on_global, on_global_remove};

uint32_t evdev_button(int button) {
    switch (button) {
        case 2:
            return BTN_MIDDLE;
        case 3:
            return BTN_RIGHT;
        default:
            return BTN_LEFT;
    }
}

// The one entry of a directory whose name starts so (and is no lock file).
std::string find_entry(const std::string& dir, const std::string& prefix) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        std::string name = entry.path().filename();
        if (name.rfind(prefix, 0) == 0 && name.find(".lock") == std::string::npos) {
            return name;
        }
    }
    return {};
}

}  // namespace

std::unique_ptr<WaylandSession> WaylandSession::Start(Compositor compositor, std::string* whyNot,
                                                      bool xwayland) {
    const char* program = compositor == kSway ? "sway" : "weston";
    if (!installed(program)) {
        *whyNot = std::string(program) + " is not installed (scripts/bootstrap installs it)";
        return nullptr;
    }
    if (compositor == kSway) {
        for (const char* tool : {"grim", "swaymsg", "setpriv", "xhost"}) {
            if (!installed(tool)) {
                *whyNot = std::string(tool) + " is not installed (scripts/bootstrap installs it)";
                return nullptr;
            }
        }
    }
    auto session = std::unique_ptr<WaylandSession>(new WaylandSession());
    session->fCompositor = compositor;
    char scratch[] = "/tmp/vu-wayland-XXXXXX";
    if (!mkdtemp(scratch)) {
        *whyNot = "no runtime directory";
        return nullptr;
    }
    session->fRuntimeDir = scratch;
    const bool root = geteuid() == 0;
    Environment env = {{"XDG_RUNTIME_DIR", session->fRuntimeDir},
                       {"HOME", session->fRuntimeDir},
                       {"WAYLAND_DISPLAY", ""},
                       {"DISPLAY", ""},
                       {"XDG_CONFIG_HOME", session->fRuntimeDir},
                       {"XDG_SESSION_TYPE", ""},
                       {"SWAYSOCK", session->fRuntimeDir + "/sway-ipc.sock"}};
    std::vector<std::string> argv;
    if (compositor == kSway) {
        const std::string config = session->fRuntimeDir + "/sway.cfg";
        // With XWayland: its display written where the test reads it, once
        // the test's user may connect (XWayland lets in only the user it
        // runs as, nobody when the test is root).
        const passwd* user = getpwuid(geteuid());
        const std::string xhost =
            std::string("xhost +si:localuser:") + (user ? user->pw_name : "root");
        std::ofstream(config) << kSwayConfig
                              << (xwayland ? "xwayland force\nexec sh -c '" + xhost +
                                                 " && echo $DISPLAY > " + session->fRuntimeDir +
                                                 "/x-display'\n"
                                           : std::string("xwayland disable\n"));
        env.emplace_back("WLR_BACKENDS", "headless");
        env.emplace_back("WLR_RENDERER", "pixman");
        env.emplace_back("WLR_LIBINPUT_NO_DEVICES", "1");
        argv = {"sway", "-c", config};
        if (root) {
            // sway will not run as root: as nobody, in a directory of nobody's.
            if (chown(session->fRuntimeDir.c_str(), kNobody, kNobody) != 0 ||
                chown(config.c_str(), kNobody, kNobody) != 0) {
                *whyNot = "cannot hand the runtime directory to nobody";
                return nullptr;
            }
            argv.insert(argv.begin(),
                        {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        }
    } else {
        argv = {"weston",
                "--backend=headless-backend.so",
                "--socket=wayland-vu",
                "--width=1280",
                "--height=1024",
                "--idle-time=0"};
    }
    chmod(session->fRuntimeDir.c_str(), 0700);
    // Its log goes nowhere.
    std::vector<std::string> shell = {"sh", "-c", "exec \"$0\" \"$@\" >/dev/null 2>&1"};
    shell.insert(shell.end(), argv.begin(), argv.end());
    session->fServer = Process::Start(shell, env);
    if (!session->fServer) {
        *whyNot = std::string(program) + " did not start";
        return nullptr;
    }
    bool ready = wait_until(
        [&] {
            session->fSocket = find_entry(session->fRuntimeDir, "wayland-");
            if (compositor == kSway) {
                return !session->fSocket.empty() &&
                       access((session->fRuntimeDir + "/sway-ipc.sock").c_str(), F_OK) == 0;
            }
            return !session->fSocket.empty();
        },
        15000);
    if (!ready) {
        *whyNot = std::string(program) + " did not come up";
        return nullptr;
    }
    if (compositor == kSway) {
        session->fIpc = session->fRuntimeDir + "/sway-ipc.sock";
        ready = wait_until([&] {
            return session->Tool({"swaymsg", "-s", session->fIpc, "-t", "get_outputs"}, 2000)
                       .out.find("HEADLESS-1") != std::string::npos;
        });
        if (!ready || !session->ConnectInput()) {
            *whyNot = "sway came up without its output or its virtual pointer and keyboard";
            return nullptr;
        }
        if (xwayland) {
            ready = wait_until([&] {
                std::ifstream in(session->fRuntimeDir + "/x-display");
                std::getline(in, session->fXDisplay);
                return !session->fXDisplay.empty() &&
                       run({"xwininfo", "-root"}, session->X11Env(), 2000).status == 0;
            });
            if (!ready) {
                *whyNot = "sway came up without XWayland";
                return nullptr;
            }
        }
    }
    return session;
}

WaylandSession::~WaylandSession() {
    if (fKeyboard) {
        zwp_virtual_keyboard_v1_destroy(fKeyboard);
    }
    if (fPointer) {
        zwlr_virtual_pointer_v1_destroy(fPointer);
    }
    if (fPointerManager) {
        zwlr_virtual_pointer_manager_v1_destroy(fPointerManager);
    }
    if (fKeyboardManager) {
        zwp_virtual_keyboard_manager_v1_destroy(fKeyboardManager);
    }
    if (fSeat) {
        wl_seat_destroy(fSeat);
    }
    if (fRegistry) {
        wl_registry_destroy(fRegistry);
    }
    if (fDisplay) {
        wl_display_disconnect(fDisplay);
    }
    fServer.reset();
    if (!fRuntimeDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(fRuntimeDir, ignored);
    }
}

Environment WaylandSession::Env() const {
    return {{"XDG_RUNTIME_DIR", fRuntimeDir},
            {"WAYLAND_DISPLAY", fSocket},
            {"DISPLAY", ""},
            {"VU_DRIVER", "wayland"},
            {"GDK_SCALE", ""},
            {"SWAYSOCK", fIpc}};
}

void WaylandSession::KillServer() {
    if (fServer) {
        kill(fServer->Pid(), SIGKILL);
        fServer->WaitExit(10000);
    }
}

Environment WaylandSession::X11Env() const {
    Environment env = Env();
    for (auto& [name, value] : env) {
        if (name == "DISPLAY") {
            value = fXDisplay;
        } else if (name == "VU_DRIVER") {
            value = "x11";
        }
    }
    return env;
}

std::unique_ptr<Process> WaylandSession::Launch(const std::vector<std::string>& argv,
                                                const Environment& extra) {
    Environment env = Env();
    env.insert(env.end(), extra.begin(), extra.end());
    return Process::Start(argv, env, true);
}

RunResult WaylandSession::Tool(const std::vector<std::string>& argv, int timeoutMs) {
    return run(argv, Env(), timeoutMs);
}

bool WaylandSession::SetScale(const std::string& scale) {
    return fCompositor == kSway &&
           Tool({"swaymsg", "-s", fIpc, "output", "HEADLESS-1", "scale", scale}).status == 0;
}

Shot WaylandSession::Screenshot(const std::string& name) {
    Shot shot;
    if (fCompositor != kSway) {
        return shot;
    }
    const std::string path = XSession::OutputDir() + "/" + name + ".png";
    if (Tool({"grim", path}, 15000).status != 0) {
        return shot;
    }
    return ReadPng(path);
}

Shot WaylandSession::ReadPng(const std::string& path) {
    Shot shot;
    // The raw pixels through a file: a pipe's output is read as lines.
    const std::string raw = fRuntimeDir + "/shot.rgb";
    RunResult converted = run({kConvert, path, "-depth", "8", "rgb:" + raw}, {}, 15000);
    RunResult size = run({kConvert, path, "-format", "%w %h\n", "info:"}, {}, 15000);
    int width = 0;
    int height = 0;
    std::ifstream in(raw, std::ios::binary);
    std::string pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (converted.status != 0 || sscanf(size.out.c_str(), "%d %d", &width, &height) != 2 ||
        pixels.size() != size_t(width) * size_t(height) * 3) {
        return shot;
    }
    shot.width = width;
    shot.height = height;
    shot.rgb.assign(pixels.begin(), pixels.end());
    shot.path = path;
    return shot;
}

bool WaylandSession::ConnectInput() {
    fDisplay = wl_display_connect((fRuntimeDir + "/" + fSocket).c_str());
    if (!fDisplay) {
        return false;
    }
    Globals globals;
    fRegistry = wl_display_get_registry(fDisplay);
    wl_registry_add_listener(fRegistry, &kRegistryListener, &globals);
    wl_display_roundtrip(fDisplay);
    fPointerManager = globals.pointers;
    fKeyboardManager = globals.keyboards;
    fSeat = globals.seat;
    if (!fPointerManager || !fKeyboardManager || !fSeat) {
        return false;
    }
    fPointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(fPointerManager, fSeat);
    fKeyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(fKeyboardManager, fSeat);
    // A plain US keymap, handed over in a file as the protocol asks.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    bool sent = false;
    if (keymap) {
        fCtrlMask = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL);
        char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        const size_t size = strlen(text) + 1;
        int fd = memfd_create("vu-test-keymap", MFD_CLOEXEC);
        if (fd >= 0 && write(fd, text, size) == ssize_t(size)) {
            zwp_virtual_keyboard_v1_keymap(fKeyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                           uint32_t(size));
            sent = true;
        }
        if (fd >= 0) {
            close(fd);
        }
        free(text);
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
    return sent && Flush();
}

bool WaylandSession::Flush() {
    return fPointer && wl_display_roundtrip(fDisplay) >= 0;
}

bool WaylandSession::MoveTo(int x, int y) {
    if (!fPointer) {
        return false;
    }
    // The screen's extent at the output's scale: sway maps the absolute
    // position onto its layout.
    RunResult outputs = Tool({"swaymsg", "-s", fIpc, "-t", "get_outputs", "-r"});
    double scale = 1;
    if (size_t at = outputs.out.find("\"scale\": "); at != std::string::npos) {
        scale = atof(outputs.out.c_str() + at + 9);
    }
    const auto width = uint32_t(fWidth / (scale > 0 ? scale : 1));
    const auto height = uint32_t(fHeight / (scale > 0 ? scale : 1));
    zwlr_virtual_pointer_v1_motion_absolute(fPointer, fTime += 10, uint32_t(x), uint32_t(y), width,
                                            height);
    zwlr_virtual_pointer_v1_frame(fPointer);
    return Flush();
}

bool WaylandSession::Press(int button) {
    if (!fPointer) {
        return false;
    }
    zwlr_virtual_pointer_v1_button(fPointer, fTime += 10, evdev_button(button),
                                   WL_POINTER_BUTTON_STATE_PRESSED);
    zwlr_virtual_pointer_v1_frame(fPointer);
    return Flush();
}

bool WaylandSession::Release(int button) {
    if (!fPointer) {
        return false;
    }
    zwlr_virtual_pointer_v1_button(fPointer, fTime += 10, evdev_button(button),
                                   WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(fPointer);
    return Flush();
}

bool WaylandSession::Click(int x, int y, int button) {
    return MoveTo(x, y) && Press(button) && Release(button);
}

bool WaylandSession::Key(unsigned code, bool ctrl) {
    if (!fKeyboard) {
        return false;
    }
    if (ctrl) {
        zwp_virtual_keyboard_v1_key(fKeyboard, fTime += 10, KEY_LEFTCTRL,
                                    WL_KEYBOARD_KEY_STATE_PRESSED);
        zwp_virtual_keyboard_v1_modifiers(fKeyboard, fCtrlMask, 0, 0, 0);
    }
    zwp_virtual_keyboard_v1_key(fKeyboard, fTime += 10, code, WL_KEYBOARD_KEY_STATE_PRESSED);
    zwp_virtual_keyboard_v1_key(fKeyboard, fTime += 10, code, WL_KEYBOARD_KEY_STATE_RELEASED);
    if (ctrl) {
        zwp_virtual_keyboard_v1_key(fKeyboard, fTime += 10, KEY_LEFTCTRL,
                                    WL_KEYBOARD_KEY_STATE_RELEASED);
        zwp_virtual_keyboard_v1_modifiers(fKeyboard, 0, 0, 0, 0);
    }
    return Flush();
}

bool WaylandSession::KeyDown(unsigned code) {
    if (!fKeyboard) {
        return false;
    }
    zwp_virtual_keyboard_v1_key(fKeyboard, fTime += 10, code, WL_KEYBOARD_KEY_STATE_PRESSED);
    return Flush();
}

bool WaylandSession::KeyUp(unsigned code) {
    if (!fKeyboard) {
        return false;
    }
    zwp_virtual_keyboard_v1_key(fKeyboard, fTime += 10, code, WL_KEYBOARD_KEY_STATE_RELEASED);
    return Flush();
}

}  // namespace e2e
