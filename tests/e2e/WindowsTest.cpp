// Windows on a real X server: exact placement with and without a window
// manager, pixels as drawn, a fixed size the window manager keeps, the
// window manager's moves, resizes and close requests reaching the window.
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
    ASSERT_TRUE(WaitForManaged("Closable"));
    Tool({"wmctrl", "-c", "Closable"});
    EXPECT_TRUE(window->WaitForLine("quit-requested"));
}

TEST_F(ManagedWindowsTest, WindowManagerMovesReachFrameMovedAndAFixedSizeStays) {
    auto window =
        OpenWindow({"--look", "titled", "--at", "100,120", "--title", "Fixed", "--not-resizable"});
    ASSERT_TRUE(window);
    WaitForGeometry("Fixed", 100, 120, 300, 100);
    ASSERT_TRUE(WaitForManaged("Fixed"));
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

// xdotool resizes the content window as a user dragging the border would.
// A pattern that follows every side is drawn anew over the whole grown
// window (the X background alone would leave the new area white); one kept
// at the left top leaves the rest to the window's white background.
TEST_F(ManagedWindowsTest, WindowManagerResizeReachesFrameResizedAndTheNewAreaIsDrawn) {
    struct Case {
        const char* title;
        int x;
        bool followsAll;
    };
    const Case cases[] = {{"Follows", 40, true}, {"Keeps", 620, false}};
    std::vector<std::unique_ptr<Process>> windows;
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--look",  "titled", "--at", std::to_string(c.x) + ",120",
                                         "--title", c.title};
        if (!c.followsAll) {
            args.push_back("--fixed-view");
        }
        windows.push_back(OpenWindow(args));
        ASSERT_TRUE(windows.back());
        ASSERT_TRUE(WaitForGeometry(c.title, c.x, 120, 300, 100));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::string id = WindowId(c.title);
        ASSERT_FALSE(id.empty());
        Tool({"xdotool", "windowsize", id, "500", "300"});
        EXPECT_TRUE(windows[i]->WaitForLine("resized 499 299")) << c.title;
        ASSERT_TRUE(WaitForGeometry(c.title, c.x, 120, 500, 300));

        int wrong = -1;
        std::string shotName = Name() + "-" + c.title;
        bool drawn = wait_until([&] {
            Shot shot = fSession->Screenshot(shotName);
            auto expected = [&c](int x, int y) {
                return c.followsAll || (x < 300 && y < 100) ? e2e_pattern(x, y, 0) : 0xffffffu;
            };
            wrong = shot.Valid() ? count_mismatches(shot, c.x, 120, 500, 300, expected) : -1;
            return wrong == 0;
        });
        EXPECT_TRUE(drawn) << c.title << ": " << wrong << " pixels not as drawn (see "
                           << XSession::OutputDir() << "/" << shotName << ".png)";

        // Drawing after the resize does not make the window fight the
        // window manager: the size stays, and there was one report.
        windows[i]->Send("pattern 5");
        ASSERT_TRUE(windows[i]->WaitForLine("drawn 5"));
        WaitForGeometry(c.title, c.x, 120, 500, 300);
        size_t resizes = 0;
        for (const std::string& line : windows[i]->Lines()) {
            resizes += line.rfind("resized", 0) == 0;
        }
        EXPECT_EQ(resizes, 1u) << c.title;
    }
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
