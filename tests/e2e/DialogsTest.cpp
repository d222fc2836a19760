// Alerts and pop-up menus on a real X server, answered with real input: an
// alert is a modal dialog transient for the window that was active, shows
// its text, and Go returns the button clicked or the default one on Enter;
// a pop-up menu opened by a right click is an override-redirect window at
// the pointer, delivers the clicked item's message, and closes without one
// on a click outside or Escape.
#include <signal.h>

#include <cstdlib>
#include <ostream>

#include "tests/e2e/E2eTest.h"

namespace e2e {
namespace {

constexpr unsigned kButtonFace = 0xe8e8e8;  // an alert button's face

// A run of pixels on one row.
struct PixelRun {
    int left = 0;
    int right = 0;
    int y = 0;
    int Centre() const { return (left + right) / 2; }
};

// The alert's buttons as a user sees them: runs of the button face at least
// 30 pixels long, on the first row from the top of the window's lower part
// that shows `count` of them; left to right.
std::vector<PixelRun> find_buttons(const Shot& shot, const Geometry& alert, size_t count) {
    for (int y = alert.y + alert.height / 2; y < alert.y + alert.height; ++y) {
        std::vector<PixelRun> runs;
        int start = -1;
        for (int x = alert.x; x <= alert.x + alert.width; ++x) {
            bool face = x < alert.x + alert.width && shot.At(x, y) == kButtonFace;
            if (face && start < 0) {
                start = x;
            } else if (!face && start >= 0) {
                if (x - start >= 30) {
                    runs.push_back({start, x - 1, y});
                }
                start = -1;
            }
        }
        if (runs.size() == count) {
            return runs;
        }
    }
    return {};
}

// Pixels darker than mid grey inside a rectangle: text drawn there.
int dark_pixels(const Shot& shot, int left, int top, int width, int height) {
    int dark = 0;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            unsigned rgb = shot.At(x, y);
            if (((rgb >> 16) & 0xff) < 100 && ((rgb >> 8) & 0xff) < 100 && (rgb & 0xff) < 100) {
                ++dark;
            }
        }
    }
    return dark;
}

struct AlertCase {
    const char* name;
    const char* command;  // to e2e_dialogs
    const char* title;
    size_t buttons;
    int click;  // the button to click, -1: press Enter
    int answer;
    friend void PrintTo(const AlertCase& c, std::ostream* os) { *os << c.name; }
};

class AlertTest : public E2eTest, public ::testing::WithParamInterface<AlertCase> {};

TEST_P(AlertTest, IsAModalDialogOfItsParentShowsItsTextAndReturnsTheAnswer) {
    const AlertCase& c = GetParam();
    StartSession(true);
    auto program = OpenProgram(E2E_DIALOGS_PROGRAM, {"--at", "100,100"});
    ASSERT_TRUE(program);
    ASSERT_TRUE(WaitForGeometry("Parent", 100, 100, 400, 200));
    std::string parent = WindowId("Parent");
    program->Send(std::string("alert ") + c.command);

    std::optional<Geometry> alert;
    ASSERT_TRUE(wait_until([&] { return (alert = fSession->WindowGeometry(c.title)).has_value(); }))
        << "no alert window \"" << c.title << "\"";
    EXPECT_NE(Property(c.title, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG"),
              std::string::npos);
    EXPECT_NE(Property(c.title, "_NET_WM_STATE").find("_NET_WM_STATE_MODAL"), std::string::npos);
    EXPECT_NE(Property(c.title, "WM_TRANSIENT_FOR").find("window id # " + parent),
              std::string::npos)
        << "not transient for Parent (" << parent << ")";

    // Drawn once its buttons show; the text sits right of the icon stripe.
    Shot shot;
    std::vector<PixelRun> buttons;
    ASSERT_TRUE(wait_until([&] {
        // Read again: the window manager may still be placing it.
        alert = fSession->WindowGeometry(c.title);
        shot = fSession->Screenshot(Name());
        buttons = !alert         ? std::vector<PixelRun>()
                  : shot.Valid() ? find_buttons(shot, *alert, c.buttons)
                                 : std::vector<PixelRun>();
        return !buttons.empty();
    })) << "the alert's buttons never showed (see "
        << shot.path << ")";
    EXPECT_GT(dark_pixels(shot, alert->x + 60, alert->y + 8, alert->width - 70, 18), 40)
        << "no text in the alert (see " << shot.path << ")";

    if (c.click >= 0) {
        const PixelRun& button = buttons[size_t(c.click)];
        Tool({"xdotool", "mousemove", std::to_string(button.Centre()), std::to_string(button.y),
              "click", "1"});
    } else {
        Tool({"xdotool", "key", "Return"});
    }
    EXPECT_EQ(program->WaitForLine("answer "), "answer " + std::to_string(c.answer));
    EXPECT_TRUE(wait_until([&] { return WindowInfo(c.title).empty(); }))
        << "the alert stayed on the screen";
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AlertTest,
    ::testing::Values(AlertCase{"OkClicked", "one", "Notice", 1, 0, 0},
                      AlertCase{"OkByEnter", "one", "Notice", 1, -1, 0},
                      AlertCase{"FirstOfTwoClicked", "two", "Question", 2, 0, 0},
                      AlertCase{"SecondOfTwoClicked", "two", "Question", 2, 1, 1},
                      AlertCase{"DefaultOfTwoByEnter", "two", "Question", 2, -1, 1}),
    [](const auto& info) { return info.param.name; });

// How a test ends the open menu: a click on an item, or not.
struct MenuCase {
    const char* name;
    int item;                        // clicked, -1: none
    std::vector<std::string> input;  // xdotool's arguments when no item is clicked
    const char* chosen;              // the label that reaches the window, null: none
    // The program is stopped while the input is given and until a window
    // manager has given the focus back (openbox does when it went to
    // nobody): a slow machine's program reads of the change late.
    bool busy = false;
    friend void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }
};

class MenuTest : public E2eTest,
                 public ::testing::WithParamInterface<std::tuple<bool, MenuCase>> {};

TEST_P(MenuTest, ARightClickOpensTheMenuAtThePointerAndItClosesAsTheUserSays) {
    const auto& [managed, c] = GetParam();
    StartSession(managed);
    auto program = OpenProgram(E2E_DIALOGS_PROGRAM, {"--at", "100,100"});
    ASSERT_TRUE(program);
    ASSERT_TRUE(WaitForGeometry("Parent", 100, 100, 400, 200));
    Tool({"xdotool", "mousemove", "230", "170", "click", "3"});
    ASSERT_TRUE(program->WaitForLine("menu-opened 230 170"));

    // The menu window, at the pointer, above everything without the window
    // manager's help.
    std::optional<Geometry> menu;
    ASSERT_TRUE(wait_until([&] {
        menu = fSession->WindowGeometry("TestMenu");
        return menu && menu->x == 230 && menu->y == 170;
    })) << "no menu at the pointer";
    EXPECT_NE(WindowInfo("TestMenu").find("Override Redirect State: yes"), std::string::npos);
    // Its two items show their labels (dark text on the light menu).
    Shot shot;
    EXPECT_TRUE(wait_until([&] {
        shot = fSession->Screenshot(Name() + "-open");
        int half = menu->height / 2;
        return shot.Valid() && dark_pixels(shot, menu->x, menu->y, menu->width, half) > 40 &&
               dark_pixels(shot, menu->x, menu->y + half, menu->width, half) > 40;
    })) << "the menu's items do not show (see "
        << shot.path << ")";

    if (c.item >= 0) {
        int y = menu->y + menu->height * (2 * c.item + 1) / 4;
        Tool({"xdotool", "mousemove", std::to_string(menu->x + 20), std::to_string(y), "click",
              "1"});
    } else {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), c.input.begin(), c.input.end());
        std::unique_ptr<Process> other;
        for (std::string& arg : argv) {
            if (arg == "OTHER") {
                // Another program's window, which takes the focus.
                other = OpenWindow({"--look", "titled", "--at", "700,600", "--title", "Other"});
                ASSERT_TRUE(other);
                arg = WindowId("Other");
            }
        }
        if (c.busy) {
            std::string parent = WindowId("Parent");
            kill(program->Pid(), SIGSTOP);
            Tool(argv);
            if (managed) {
                EXPECT_TRUE(wait_until([&] {
                    RunResult focus = fSession->Tool({"xdotool", "getwindowfocus"});
                    return focus.status == 0 && std::strtoul(focus.out.c_str(), nullptr, 10) ==
                                                    std::stoul(parent, nullptr, 16);
                })) << "openbox did not give the focus back";
            }
            kill(program->Pid(), SIGCONT);
        } else {
            Tool(argv);
        }
    }
    EXPECT_TRUE(wait_until([&] {
        program->Send("menu?");
        return program->WaitForLine("menu ") == "menu closed";
    })) << "the menu stayed open";
    EXPECT_TRUE(wait_until([&] { return WindowInfo("TestMenu").empty(); }));
    // The pong comes after every message posted to the window before it.
    program->Send("ping");
    ASSERT_TRUE(program->WaitForLine("pong"));
    std::vector<std::string> chosen;
    for (const std::string& line : program->Lines()) {
        if (line.rfind("chosen ", 0) == 0) {
            chosen.push_back(line);
        }
    }
    if (c.chosen) {
        EXPECT_EQ(chosen, std::vector<std::string>{std::string("chosen ") + c.chosen});
    } else {
        EXPECT_TRUE(chosen.empty()) << chosen.front();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, MenuTest,
    ::testing::Combine(
        ::testing::Values(false, true),
        ::testing::Values(
            MenuCase{"FirstItemClicked", 0, {}, "Preferences"},
            MenuCase{"SecondItemClicked", 1, {}, "Close"},
            MenuCase{"ClickOutside", -1, {"mousemove", "900", "700", "click", "1"}, nullptr},
            MenuCase{"Escape", -1, {"key", "Escape"}, nullptr},
            // As when the user clicks a Wayland desktop or
            // program, which an X grab cannot see.
            MenuCase{"FocusGoesElsewhere", -1, {"windowfocus", "ROOT"}, nullptr},
            MenuCase{"FocusGoesElsewhereWhileTheProgramIsBusy",
                     -1,
                     {"windowfocus", "ROOT"},
                     nullptr,
                     true})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) ? "Openbox" : "NoWm") + "_" +
               std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace e2e
