#include "tests/support/Robot.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace robot {
namespace {

// Writes the screen when a test fails, so the failure can be looked at.
class ScreenshotOnFailure final : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo& info) override {
        if (info.result() && info.result()->Failed()) {
            Robot::Save(Robot().Screen(), std::string(info.test_suite_name()) + "." + info.name());
        }
    }
};

void install_screenshot_on_failure() {
    static std::once_flag once;
    std::call_once(once, [] {
        testing::UnitTest::GetInstance()->listeners().Append(new ScreenshotOnFailure);
    });
}

}  // namespace

bool WaitFor(const std::function<bool()>& condition, bigtime_t timeout) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(timeout);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

Robot::Robot() : fServer(server::Server::Get()) {
    fServer.AddAttendant();
    install_screenshot_on_failure();
    uint32 buttons = 0;
    fServer.GetPointer(&fPointer, &buttons);
    if (buttons) {
        fServer.PointerButtons(fPointer, 0);
    }
    fServer.ModifiersChanged(0);
    fServer.SetCurrentWorkspace(0);
}

Robot::Robot(const Robot& other)
    : fServer(other.fServer), fPointer(other.fPointer), fButtons(other.fButtons) {
    fServer.AddAttendant();
}

Robot::~Robot() {
    fServer.RemoveAttendant();
}

std::vector<WindowInfo> Robot::Windows() const {
    return fServer.Windows();
}

std::optional<WindowInfo> Robot::FindWindow(const std::string& title) const {
    for (const WindowInfo& info : fServer.Windows()) {
        if (info.title == title) {
            return info;
        }
    }
    return std::nullopt;
}

std::optional<WindowInfo> Robot::WaitForWindow(const std::string& title, bigtime_t timeout) const {
    std::optional<WindowInfo> found;
    WaitFor(
        [&] {
            found = FindWindow(title);
            return found && found->shown;
        },
        timeout);
    return found && found->shown ? found : std::nullopt;
}

Image Robot::WindowPixels(const std::string& title) const {
    Image image;
    if (auto info = FindWindow(title)) {
        fServer.CurrentDriver().ReadWindow(info->id, &image);
    }
    return image;
}

Image Robot::Screen() const {
    Image image;
    fServer.CurrentDriver().ReadScreen(&image);
    return image;
}

std::string Robot::Save(const Image& image, const std::string& name) {
    if (image.width <= 0 || image.height <= 0) {
        return {};
    }
    std::filesystem::path path(name);
    if (path.extension() != ".png") {
        // $VU_TEST_OUTPUT, else the build tree's test-output/ folder.
        const char* dir = getenv("VU_TEST_OUTPUT");
        std::filesystem::path folder = dir && *dir ? dir : VU_TEST_OUTPUT_DIR;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        path = folder / (name + ".png");
    }
    // B_RGB32 is B, G, R, A in memory: SDL's XRGB8888 on a little-endian
    // machine, which ignores the unused alpha byte.
    std::vector<uint32> pixels = image.pixels;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        pixels.data(), image.width, image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGB888);
    if (!surface) {
        return {};
    }
    int result = IMG_SavePNG(surface, path.c_str());
    SDL_FreeSurface(surface);
    return result == 0 ? path.string() : std::string();
}

void Robot::MoveTo(BPoint screen) {
    fPointer = screen;
    fServer.PointerMoved(screen, fButtons);
}

void Robot::Press(BPoint screen, uint32 buttons) {
    if (screen != fPointer) {
        MoveTo(screen);
    }
    Press(buttons);
}

void Robot::Press(uint32 buttons) {
    fButtons |= buttons;
    fServer.PointerButtons(fPointer, fButtons);
}

void Robot::Release(uint32 buttons) {
    fButtons &= ~buttons;
    fServer.PointerButtons(fPointer, fButtons);
}

void Robot::Click(BPoint screen, uint32 buttons) {
    Press(screen, buttons);
    Release(buttons);
}

void Robot::Wheel(BPoint screen, float dy) {
    if (screen != fPointer) {
        MoveTo(screen);
    }
    fServer.PointerWheel(fPointer, 0, dy);
}

BPoint Robot::Pointer() const {
    return fPointer;
}

namespace {

void key(server::Server& server, bool down, char c, uint32 modifiers) {
    char bytes[2] = {c, 0};
    int32 raw = (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : uint8(c);
    server.Key(down, bytes, uint8(c), raw, modifiers);
}

}  // namespace

void Robot::KeyDown(char c, uint32 modifiers) {
    fServer.ModifiersChanged(modifiers);
    key(fServer, true, c, modifiers);
}

void Robot::KeyUp(char c, uint32 modifiers) {
    key(fServer, false, c, modifiers);
    fServer.ModifiersChanged(0);
}

void Robot::TypeKey(char c, uint32 modifiers) {
    KeyDown(c, modifiers);
    KeyUp(c, modifiers);
}

void Robot::TypeText(const std::string& text) {
    for (char c : text) {
        TypeKey(c, (c >= 'A' && c <= 'Z') ? uint32(B_SHIFT_KEY) : 0u);
    }
}

void Robot::SwitchWorkspace(int32 workspace) {
    fServer.SetCurrentWorkspace(workspace);
}

bool Robot::SetWindowWorkspaces(const std::string& title, uint32 workspaces) {
    auto info = FindWindow(title);
    if (!info) {
        return false;
    }
    fServer.SetWorkspaces(info->id, workspaces);
    return true;
}

}  // namespace robot
