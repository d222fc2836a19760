// Real input through xdotool: dragging a borderless window by its content
// exactly as far as the pointer went, with no window manager and with one
// that carries the drag; keys with modifiers and the kit's codes for special
// keys.
#include "interface/InterfaceDefs.h"
#include "tests/e2e/E2eTest.h"

namespace e2e {
namespace {

// No window manager, openbox (which carries drags: _NET_WM_MOVERESIZE), twm
// (which does not: the window moves itself).
enum class Manager { kNone, kOpenbox, kTwm };

class InputTest : public E2eTest, public ::testing::WithParamInterface<Manager> {
protected:
    void StartSession() {
        E2eTest::StartSession(GetParam() == Manager::kOpenbox, GetParam() == Manager::kTwm);
    }
};

std::string xy(int x, int y) {
    return std::to_string(x) + " " + std::to_string(y);
}

TEST_P(InputTest, DraggingMovesTheWindowExactlyAsFarAsThePointer) {
    StartSession();
    auto window = OpenWindow({"--look", "borderless", "--at", "300,300", "--title", "METER"});
    ASSERT_TRUE(window);
    WaitForGeometry("METER", 300, 300, 300, 100);
    // Far outside the window (+500, +300): the grab (ours, or the window
    // manager's that carries the drag) keeps the motion coming.
    ASSERT_TRUE(Drag("METER", 350, 340, 500, 300));
    EXPECT_TRUE(window->WaitForLines({"down 350 340", "moved " + xy(800, 600), "up 850 640"}))
        << testing::PrintToString(window->Lines());
    WaitForGeometry("METER", 800, 600, 300, 100);
    WaitForPattern(800, 600, 0, Name());
}

TEST_P(InputTest, KeysArriveWithModifiersAndTheKitsCodes) {
    StartSession();
    auto window = OpenWindow({"--look", "titled", "--at", "200,200", "--title", "Keys"});
    ASSERT_TRUE(window);
    WaitForGeometry("Keys", 200, 200, 300, 100);
    // A click gives the window the focus with or without a window manager.
    Tool({"xdotool", "mousemove", "250", "250", "click", "1"});
    ASSERT_TRUE(window->WaitForLine("up"));
    ASSERT_TRUE(WaitForFocus("Keys"));
    Tool({"xdotool", "key", "a", "shift+b", "ctrl+c", "alt+d", "Return", "Tab", "Escape",
          "BackSpace", "Delete", "Left", "Right", "Up", "Down", "Home", "End", "Prior", "Next"});
    struct Expected {
        int byte;
        uint32 modifiers;
    };
    const Expected expected[] = {
        {'a', 0},          {'B', B_SHIFT_KEY}, {'c', B_COMMAND_KEY}, {'d', B_OPTION_KEY},
        {B_ENTER, 0},      {B_TAB, 0},         {B_ESCAPE, 0},        {B_BACKSPACE, 0},
        {B_DELETE, 0},     {B_LEFT_ARROW, 0},  {B_RIGHT_ARROW, 0},   {B_UP_ARROW, 0},
        {B_DOWN_ARROW, 0}, {B_HOME, 0},        {B_END, 0},           {B_PAGE_UP, 0},
        {B_PAGE_DOWN, 0},
    };
    for (const Expected& key : expected) {
        std::string prefix = "key " + std::to_string(key.byte) + " ";
        auto line = window->WaitForLine("key ");
        ASSERT_TRUE(line) << "no key " << key.byte;
        EXPECT_EQ(line->rfind(prefix + std::to_string(key.modifiers), 0), 0u)
            << *line << ", wanted " << prefix << key.modifiers;
    }
}

INSTANTIATE_TEST_SUITE_P(Managed, InputTest,
                         ::testing::Values(Manager::kNone, Manager::kOpenbox, Manager::kTwm),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Manager::kOpenbox:
                                     return "Openbox";
                                 case Manager::kTwm:
                                     return "Twm";
                                 default:
                                     return "NoWm";
                             }
                         });

}  // namespace
}  // namespace e2e
