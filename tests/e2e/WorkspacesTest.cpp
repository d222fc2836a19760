// EWMH desktops as workspaces under openbox: switching desktops with wmctrl
// fires the workspace hooks, moving a window to other desktops changes its
// workspace set, the program's own SetWorkspaces moves it there, and a
// window comes back drawn when its desktop is shown again.
#include <sstream>

#include "tests/e2e/E2eTest.h"

namespace e2e {
namespace {

class WorkspacesTest : public E2eTest {
protected:
    void SetUp() override { StartSession(true); }

    // The window's desktop as wmctrl -l lists it (-1: all).
    std::optional<int> DesktopOf(const std::string& title) {
        std::optional<std::string> entry = ManagedEntry(title);
        if (!entry) {
            return std::nullopt;
        }
        std::istringstream fields(*entry);
        std::string id;
        int desktop = 0;
        fields >> id >> desktop;
        return desktop;
    }
};

TEST_F(WorkspacesTest, SwitchingDesktopsFiresTheWorkspaceHooks) {
    auto window = OpenWindow({"--look", "borderless", "--at", "100,100", "--title", "METER"});
    ASSERT_TRUE(window);
    WaitForPattern(100, 100, 0, Name() + "-before");
    Tool({"wmctrl", "-s", "2"});
    EXPECT_TRUE(window->WaitForLine("workspace-activated 0 0"));
    EXPECT_TRUE(window->WaitForLine("workspace-activated 2 1"));
    Tool({"wmctrl", "-s", "0"});
    EXPECT_TRUE(window->WaitForLine("workspace-activated 2 0"));
    EXPECT_TRUE(window->WaitForLine("workspace-activated 0 1"));
    // The switch unmapped and mapped the window again: it is still shown,
    // with its last frame.
    WaitForPattern(100, 100, 0, Name() + "-after");
}

TEST_F(WorkspacesTest, TheWindowsWorkspaceSetFollowsTheWindowManager) {
    auto window = OpenWindow({"--look", "titled", "--at", "100,100", "--title", "Roaming"});
    ASSERT_TRUE(window);
    ASSERT_TRUE(wait_until([&] { return DesktopOf("Roaming") == 0; }));
    Tool({"wmctrl", "-r", "Roaming", "-t", "3"});
    EXPECT_TRUE(window->WaitForLine("workspaces-changed 1 8"));
    Tool({"wmctrl", "-r", "Roaming", "-t", "1"});
    EXPECT_TRUE(window->WaitForLine("workspaces-changed 8 2"));
    // "All desktops" is 0xFFFFFFFF in the property: every workspace.
    Tool({"xprop", "-name", "Roaming", "-f", "_NET_WM_DESKTOP", "32c", "-set", "_NET_WM_DESKTOP",
          "4294967295"});
    EXPECT_TRUE(window->WaitForLine("workspaces-changed 2 4294967295"));
}

TEST_F(WorkspacesTest, SetWorkspacesMovesTheWindowToThatDesktop) {
    auto window = OpenWindow({"--look", "titled", "--at", "100,100", "--title", "Mover"});
    ASSERT_TRUE(window);
    ASSERT_TRUE(wait_until([&] { return DesktopOf("Mover") == 0; }));
    window->Send("workspaces 4");
    EXPECT_TRUE(window->WaitForLine("workspaces-changed 1 4"));
    EXPECT_TRUE(wait_until([&] { return DesktopOf("Mover") == 2; }));
    window->Send("workspaces 4294967295");
    EXPECT_TRUE(wait_until([&] { return DesktopOf("Mover") == -1; }));
}

}  // namespace
}  // namespace e2e
