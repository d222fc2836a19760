// The wayland driver on a private sway (headless, the layer shell), driven
// by a virtual pointer and keyboard, checked on grim's screenshots: the meter
// opens where it was saved, follows a drag, opens its menu at the pointer,
// closes from it and opens there again; the preferences float as its
// dialog; at scale 2 it draws itself at 2 and the output shows its pixels
// as they are (not stretched by the compositor). And XWayland on sway. Skips
// with the reason where sway or a tool is missing.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/programs/Pattern.h"
#include "tests/e2e/support/SavedPlace.h"
#include "tests/e2e/support/WaylandSession.h"

namespace e2e {
namespace {

constexpr const char* kSettingsName = "vis_VU Meter Preferences";

class WaylandTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        fSession = WaylandSession::Start(WaylandSession::kSway, &why);
        if (!fSession) {
            GTEST_SKIP() << why;
        }
        char scratch[] = "/tmp/vu-e2e-settings-XXXXXX";
        ASSERT_TRUE(mkdtemp(scratch));
        fDir = scratch;
    }
    void TearDown() override {
        fSession.reset();
        if (!fDir.empty()) {
            std::filesystem::remove_all(fDir);
        }
    }

    static std::string Name() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::string(info->test_suite_name()) + "." + info->name();
    }

    std::unique_ptr<Process> OpenWindow(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {E2E_WINDOW_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        auto program = fSession->Launch(argv);
        EXPECT_TRUE(program);
        if (program) {
            EXPECT_TRUE(program->WaitForLine("driver wayland")) << "not on the wayland driver";
            EXPECT_TRUE(program->WaitForLine("drawn")) << "the window never drew";
        }
        return program;
    }
    std::unique_ptr<Process> StartVuplay(const std::vector<std::string>& options = {}) {
        std::vector<std::string> argv = {VUPLAY_PROGRAM, "--demo", "--no-audio", "--settings-dir",
                                         fDir};
        argv.insert(argv.end(), options.begin(), options.end());
        auto vuplay = fSession->Launch(argv);
        EXPECT_TRUE(vuplay) << "cannot start " << VUPLAY_PROGRAM;
        return vuplay;
    }

    // Waits until the screenshot shows expected(x, y) in the rectangle.
    bool WaitForPicture(int left, int top, int width, int height,
                        const std::function<unsigned(int, int)>& expected,
                        const std::string& name) {
        int wrong = -1;
        bool shown = wait_until([&] {
            Shot shot = fSession->Screenshot(name);
            wrong = shot.Valid() ? count_mismatches(shot, left, top, width, height, expected) : -1;
            return wrong == 0;
        });
        if (!shown) {
            ADD_FAILURE() << wrong << " pixels differ at " << left << "," << top << " (see "
                          << XSession::OutputDir() << "/" << name << ".png)";
        }
        return shown;
    }
    bool WaitForPattern(int x, int y, const std::string& name) {
        return WaitForPicture(
            x, y, 300, 100, [](int px, int py) { return e2e_pattern(px, py, 0); }, name);
    }
    // The meter's two white dials, where the meter's content starts at (x, y).
    bool WaitForDials(int x, int y) {
        return wait_until([&] {
            Shot shot = fSession->Screenshot(Name() + "-dials");
            return shot.Valid() && shot.At(x + 30, y + 65) == 0xffffff &&
                   shot.At(x + 280, y + 65) == 0xffffff;
        });
    }
    // A drag with the primary button, in steps as a hand makes it.
    void Drag(int x, int y, int dx, int dy) {
        fSession->MoveTo(x, y);
        fSession->Press(1);
        for (int step = 1; step <= 4; ++step) {
            fSession->MoveTo(x + dx * step / 4, y + dy * step / 4);
        }
        fSession->Release(1);
    }
    std::string SavedPosition() { return saved_place(VUTOOL_PROGRAM, fDir + "/" + kSettingsName); }
    // sway's tree of windows as JSON.
    std::string Tree() { return fSession->Tool({"swaymsg", "-t", "get_tree", "-r"}).out; }

    std::unique_ptr<WaylandSession> fSession;
    std::string fDir;
};

TEST_F(WaylandTest, ALayerShellWindowOpensAtItsPlaceAndFollowsADragExactly) {
    auto window = OpenWindow({"--look", "borderless", "--at", "300,300", "--title", "METER"});
    ASSERT_TRUE(window);
    ASSERT_TRUE(WaitForPattern(300, 300, Name() + "-opened"));
    Drag(350, 340, 500, 300);
    EXPECT_TRUE(window->WaitForLines({"down 350 340", "moved 800 600", "up 850 640"}))
        << testing::PrintToString(window->Lines());
    fSession->MoveTo(20, 20);  // the pointer's picture off the window
    WaitForPattern(800, 600, Name() + "-dragged");
}

// A key held down repeats, as the compositor says keys repeat (the view
// gets a key down each time), until it is let go; a click gave the window
// the keyboard.
TEST_F(WaylandTest, AHeldKeyRepeatsUntilItIsLetGo) {
    auto window = OpenWindow({"--look", "borderless", "--at", "300,300", "--title", "METER"});
    ASSERT_TRUE(window);
    ASSERT_TRUE(WaitForPattern(300, 300, Name()));
    ASSERT_TRUE(fSession->Click(350, 340, 1));
    ASSERT_TRUE(window->WaitForLine("up"));
    ASSERT_TRUE(fSession->KeyDown(KEY_A));
    auto keys = [&] {
        window->WaitForLine([](const std::string&) { return false; }, 20);
        int count = 0;
        for (const std::string& line : window->Lines()) {
            count += line.rfind("key 97 ", 0) == 0 ? 1 : 0;
        }
        return count;
    };
    EXPECT_TRUE(wait_until([&] { return keys() >= 3; })) << keys() << " keys";
    ASSERT_TRUE(fSession->KeyUp(KEY_A));
    // Once let go, no more come (one on its way at most), for several
    // repeat intervals.
    const int atRelease = keys();
    EXPECT_FALSE(wait_until([&] { return keys() > atRelease + 1; }, 300));
}

// Where the compositor draws no decoration (GNOME, weston; asked of sway
// here), a titled window draws the classic tab and frame around itself: its
// tab moves it (the compositor's move), its close box asks it to quit.
TEST_F(WaylandTest, ATitledWindowDrawsItsOwnTabWhichMovesItAndClosesIt) {
    std::vector<std::string> argv = {E2E_WINDOW_PROGRAM, "--look",  "titled", "--at",
                                     "100,100",          "--title", "Titled", "--not-resizable"};
    auto window = fSession->Launch(argv, {{"VU_WAYLAND_DECORATIONS", "client"}});
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->WaitForLine("drawn"));
    // Where sway put it: its rectangle is the decoration's outer edge.
    auto placed = [&](int* x, int* y) {
        const std::string tree = Tree();
        const size_t name = tree.find("\"name\": \"Titled\"");
        const size_t rect = name == std::string::npos ? name : tree.rfind("\"rect\": {", name);
        return rect != std::string::npos &&
               sscanf(tree.c_str() + rect, "\"rect\": { \"x\": %d, \"y\": %d", x, y) == 2;
    };
    int x = 0;
    int y = 0;
    ASSERT_TRUE(wait_until([&] { return placed(&x, &y); })) << "sway shows no such window";
    // The content inside the 5-pixel frame, below the 19-pixel tab.
    ASSERT_TRUE(WaitForPattern(x + 5, y + 24, Name() + "-opened"));

    // Dragged by its tab's title.
    Drag(x + 60, y + 9, 100, 50);
    fSession->MoveTo(5, 5);
    EXPECT_TRUE(WaitForPattern(x + 105, y + 74, Name() + "-moved"));
    ASSERT_TRUE(placed(&x, &y));
    EXPECT_TRUE(window->Lines().end() ==
                std::find_if(window->Lines().begin(), window->Lines().end(),
                             [](const std::string& line) { return line.rfind("down", 0) == 0; }))
        << "a press on the tab reached the window";

    // The close box, at the tab's left.
    ASSERT_TRUE(fSession->Click(x + 15, y + 9, 1));
    EXPECT_TRUE(window->WaitForLine("quit-requested"));
}

// The meter as a user meets it: at its saved place, dragged, its menu at the
// pointer, "Close" chosen (from the keyboard: the menu has it while open),
// the place saved, and the next start there.
TEST_F(WaylandTest, TheMeterIsDraggedClosedFromItsMenuAndComesBackWhereItWasLeft) {
    auto vuplay = StartVuplay();
    ASSERT_TRUE(vuplay);
    ASSERT_TRUE(WaitForDials(50, 50)) << "no meter at its place (50,50)";
    // The README's picture of the meter on a Wayland compositor, the
    // pointer's off it.
    fSession->MoveTo(5, 5);
    fSession->Tool({"grim", "-g", "30,30 340x140", XSession::OutputDir() + "/meter-sway.png"});
    Drag(200, 140, 100, 60);
    ASSERT_TRUE(WaitForDials(150, 110)) << "the meter did not follow the drag";

    ASSERT_TRUE(fSession->Click(200, 150, 3));
    // The menu: dark text on light, right of and below the pointer.
    Shot menu;
    EXPECT_TRUE(wait_until([&] {
        menu = fSession->Screenshot("meter-menu-sway");
        int dark = 0;
        for (int y = 152; y < 190 && menu.Valid(); ++y) {
            for (int x = 202; x < 280; ++x) {
                dark += menu.At(x, y) < 0x404040 ? 1 : 0;
            }
        }
        return dark > 40 && menu.At(201, 151) > 0xc0c0c0;
    })) << "no menu at the pointer (see "
        << menu.path << ")";
    ASSERT_TRUE(fSession->Key(KEY_UP) && fSession->Key(KEY_ENTER));
    EXPECT_EQ(vuplay->WaitExit(15000), 0);
    EXPECT_EQ(SavedPosition(), "150,110");

    vuplay = StartVuplay();
    ASSERT_TRUE(vuplay);
    EXPECT_TRUE(WaitForDials(150, 110)) << "the meter did not open where it was left";
}

// Ctrl+P after a click on the meter (which takes the keyboard on demand)
// opens the preferences, which sway floats: they are the meter's dialog.
TEST_F(WaylandTest, ThePreferencesOpenFromTheKeyboardAndFloat) {
    auto vuplay = StartVuplay();
    ASSERT_TRUE(vuplay);
    ASSERT_TRUE(WaitForDials(50, 50));
    ASSERT_TRUE(fSession->Click(200, 140, 1));
    std::string tree;
    ASSERT_TRUE(fSession->Key(KEY_P, true));
    ASSERT_TRUE(wait_until([&] {
        tree = Tree();
        return tree.find("\"name\": \"Meter Preferences\"") != std::string::npos;
    })) << "no preferences window";
    const size_t at = tree.find("\"name\": \"Meter Preferences\"");
    const size_t type = tree.rfind("\"type\": ", at);
    ASSERT_NE(type, std::string::npos);
    const std::string floating = "\"type\": \"floating_con\"";
    EXPECT_EQ(tree.compare(type, floating.size(), floating), 0) << tree.substr(type, 40);
    fSession->Screenshot(Name());
}

// The compositor ending under the meter (a crash, the session's end):
// vuplay says so, saves the meter's place and ends with 1.
TEST_F(WaylandTest, WhenTheCompositorGoesAwayVuplaySaysSoSavesAndExitsOne) {
    const std::string err = fDir + "/stderr";
    auto vuplay = fSession->Launch({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$VU_ERR\"",
                                    VUPLAY_PROGRAM, "--demo", "--no-audio", "--settings-dir", fDir},
                                   {{"VU_ERR", err}});
    ASSERT_TRUE(vuplay);
    ASSERT_TRUE(WaitForDials(50, 50));
    Drag(200, 140, 30, 20);
    ASSERT_TRUE(WaitForDials(80, 70));
    fSession->KillServer();
    EXPECT_EQ(vuplay->WaitExit(15000), 1);
    std::ifstream in(err);
    const std::string said(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(said.find("platform: the Wayland compositor went away\n"), std::string::npos) << said;
    EXPECT_EQ(SavedPosition(), "80,70");
}

// On an output at scale 2 the meter draws itself at 2 (the scale the output
// suggests): its 600 x 200 pixels cover 300 x 100 of the compositor's units,
// each of them one of the output's, exactly as the meter drew them (its
// snapshot, the needles at rest in silence): not stretched by the compositor.
TEST_F(WaylandTest, AtScaleTwoTheMeterDrawsItselfAtTheOutputsPixels) {
    ASSERT_TRUE(fSession->SetScale("2"));
    // Three seconds of silence, a 16-bit stereo WAV.
    const std::string silence = fDir + "/silence.wav";
    {
        const uint32_t frames = 44100 * 3;
        const uint32_t bytes = frames * 4;
        std::ofstream out(silence, std::ios::binary);
        auto word = [&](uint32_t value, int size) {
            out.write(reinterpret_cast<const char*>(&value), size);
        };
        out << "RIFF";
        word(36 + bytes, 4);
        out << "WAVEfmt ";
        word(16, 4), word(1, 2), word(2, 2), word(44100, 4), word(44100 * 4, 4);
        word(4, 2), word(16, 2);
        out << "data";
        word(bytes, 4);
        out << std::string(bytes, '\0');
    }
    const std::string snapshot = fDir + "/snapshot.png";
    std::vector<std::string> argv = {VUPLAY_PROGRAM, "--no-audio", "--settings-dir", fDir,
                                     "--snapshot",   snapshot,     silence};
    auto vuplay = fSession->Launch(argv);
    ASSERT_TRUE(vuplay);
    // The meter's place (50, 50) is in the output's pixels, as on X.
    ASSERT_TRUE(WaitForDials(50, 50)) << "no meter at 50,50";
    fSession->MoveTo(600, 500);  // the pointer's picture off the meter
    Shot shown;
    ASSERT_TRUE(wait_until([&] {
        shown = fSession->Screenshot(Name());
        return shown.Valid() && shown.At(50 + 2 * 30, 50 + 2 * 65) == 0xffffff;
    }));
    EXPECT_EQ(vuplay->WaitExit(15000), 0);
    Shot drawn = fSession->ReadPng(snapshot);
    ASSERT_TRUE(drawn.Valid()) << "no snapshot";
    EXPECT_EQ(drawn.width, 600);
    EXPECT_EQ(drawn.height, 200);
    EXPECT_EQ(count_mismatches(shown, 50, 50, drawn.width, drawn.height,
                               [&](int x, int y) { return drawn.At(x, y); }),
              0)
        << "the output does not show the meter's own pixels (see " << shown.path << ")";
}

// Through XWayland on sway 1.7: the window opens where sway puts it
// (centred: the place asked for cannot be had there) and says so, and a
// drag is sway's own (_NET_WM_MOVERESIZE), following the pointer from where
// sway took it up: the first small step, which hands the drag over, is
// sway's to miss. (sway 1.7 does not tell the X window where the drag left
// it, so what the window hears afterwards is only what X knows.)
TEST(XWaylandTest, TheWindowSaysWhereSwayPutItAndADragFollowsThePointer) {
    std::string why;
    auto session = WaylandSession::Start(WaylandSession::kSway, &why, true);
    if (!session) {
        GTEST_SKIP() << why;
    }
    auto window =
        Process::Start({E2E_WINDOW_PROGRAM, "--look", "borderless", "--at", "300,300", "--title",
                        "METER", "--not-resizable"},  // as the meter is: sway floats it
                       session->X11Env(), true);
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->WaitForLine("driver x11"));
    ASSERT_TRUE(window->WaitForLine("drawn"));
    // Where the window says it is (its last move, or where it asked to be).
    auto said = [&] {
        window->WaitForLine([](const std::string&) { return false; }, 50);
        int x = 300;
        int y = 300;
        for (const std::string& line : window->Lines()) {
            sscanf(line.c_str(), "moved %d %d", &x, &y);
        }
        return std::pair{x, y};
    };
    auto shownAt = [&](std::pair<int, int> at, const std::string& name) {
        Shot shot = session->Screenshot(name);
        return shot.Valid() &&
               count_mismatches(shot, at.first, at.second, 300, 100,
                                [](int px, int py) { return e2e_pattern(px, py, 0); }) == 0;
    };
    session->MoveTo(5, 5);
    std::pair<int, int> opened;
    ASSERT_TRUE(wait_until([&] {
        opened = said();
        return shownAt(opened, "xwayland-opened");
    })) << "the window is not where it says it is, "
        << opened.first << "," << opened.second;

    const int x = opened.first + 50;
    const int y = opened.second + 40;
    session->MoveTo(x, y);
    session->Press(1);
    session->MoveTo(x + 2, y + 1);  // the step that hands the drag over
    ASSERT_TRUE(window->WaitForLine("moved"));
    for (int step = 1; step <= 4; ++step) {
        session->MoveTo(x + 2 + 50 * step, y + 1 + 25 * step);
    }
    session->Release(1);
    ASSERT_TRUE(window->WaitForLine("up"));
    session->MoveTo(5, 5);
    const std::pair<int, int> dragged = {opened.first + 200, opened.second + 100};
    EXPECT_TRUE(wait_until([&] { return shownAt(dragged, "xwayland-dragged"); }))
        << "the window did not follow the pointer to " << dragged.first << "," << dragged.second
        << " (see xwayland-dragged.png)";
}

}  // namespace
}  // namespace e2e
