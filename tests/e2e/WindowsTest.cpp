// Windows on a real X server: exact placement with and without a window
// manager, pixels as drawn, a fixed size the window manager keeps, the
// window manager's moves and close requests reaching the window.
#include "tests/e2e/E2eTest.h"

namespace e2e {
namespace {

class WindowsTest : public E2eTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WindowsTest, BorderlessWindowShowsItsFrameAtItsExactPosition) {
    StartSession(GetParam());
    auto window = OpenWindow({"--look", "borderless", "--at", "137,211", "--title", "METER"});
    ASSERT_TRUE(window);
    WaitForGeometry("METER", 137, 211, 300, 100);
    WaitForPattern(137, 211, 0, Name());
}

TEST_P(WindowsTest, TitledWindowContentLandsAtTheRequestedPoint) {
    StartSession(GetParam());
    auto window = OpenWindow({"--look", "titled", "--at", "240,180", "--title", "Titled"});
    ASSERT_TRUE(window);
    WaitForGeometry("Titled", 240, 180, 300, 100);
    WaitForPattern(240, 180, 0, Name());
}

TEST_P(WindowsTest, ANewFrameReplacesTheOldOnePixelForPixel) {
    StartSession(GetParam());
    auto window = OpenWindow({"--look", "borderless", "--at", "64,48", "--title", "METER"});
    ASSERT_TRUE(window);
    WaitForPattern(64, 48, 0, Name() + "-first");
    window->Send("pattern 77");
    ASSERT_TRUE(window->WaitForLine("drawn 77"));
    WaitForPattern(64, 48, 77, Name() + "-second");
}

INSTANTIATE_TEST_SUITE_P(Managed, WindowsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Openbox" : "NoWm"; });

class ManagedWindowsTest : public E2eTest {
protected:
    void SetUp() override { StartSession(true); }
};

TEST_F(ManagedWindowsTest, WindowManagerCloseReachesQuitRequested) {
    auto window = OpenWindow({"--look", "titled", "--at", "200,200", "--title", "Closable"});
    ASSERT_TRUE(window);
    WaitForGeometry("Closable", 200, 200, 300, 100);
    Tool({"wmctrl", "-c", "Closable"});
    EXPECT_TRUE(window->WaitForLine("quit-requested"));
}

TEST_F(ManagedWindowsTest, WindowManagerMovesReachFrameMovedAndAFixedSizeStays) {
    auto window =
        OpenWindow({"--look", "titled", "--at", "100,120", "--title", "Fixed", "--not-resizable"});
    ASSERT_TRUE(window);
    WaitForGeometry("Fixed", 100, 120, 300, 100);
    // A move and resize through the window manager: it moves the window (the
    // window hears of it) and keeps the size the window cannot change.
    Tool({"wmctrl", "-r", "Fixed", "-e", "0,400,300,500,300"});
    auto moved = window->WaitForLine("moved");
    ASSERT_TRUE(moved);
    std::optional<Geometry> geometry = fSession->WindowGeometry("Fixed");
    ASSERT_TRUE(geometry);
    EXPECT_EQ(*moved, "moved " + std::to_string(geometry->x) + " " + std::to_string(geometry->y));
    EXPECT_EQ(geometry->width, 300);
    EXPECT_EQ(geometry->height, 100);
    EXPECT_NE(geometry->x, 100);
}

TEST_F(ManagedWindowsTest, ClipboardTextPassesBetweenPrograms) {
    auto writer = OpenWindow({"--look", "titled", "--at", "50,50", "--title", "Writer"});
    auto reader = OpenWindow({"--look", "titled", "--at", "50,400", "--title", "Reader"});
    ASSERT_TRUE(writer && reader);
    writer->Send("copy Stereo meter 42");
    ASSERT_TRUE(writer->WaitForLine("copied"));
    // The selection owner is set by the writer's display thread; the reader
    // asks until it answers.
    bool pasted = wait_until([&] {
        reader->Send("paste");
        auto answer = reader->WaitForLine("clipboard");
        return answer && *answer == "clipboard Stereo meter 42";
    });
    EXPECT_TRUE(pasted);
}

}  // namespace
}  // namespace e2e
