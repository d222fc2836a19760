// The text control as a user types into it: when it sends its message
// (commits), and the editing keys, selection and clipboard.
#include <gtest/gtest.h>

#include <string>

#include "interface/Button.h"
#include "interface/TextControl.h"
#include "kernel/Clock.h"
#include "tests/platform_controls/ControlWindow.h"

namespace {

using namespace controls_test;
using robot::WaitFor;

constexpr uint32 kCommitted = four_cc("bfnm");

struct Fixture {
    ControlWindow* window;
    BTextControl* field;
    BButton* other;  // somewhere for the focus to go
};

Fixture make(const char* title, const char* text) {
    auto* window = new ControlWindow(title);
    auto* field = new BTextControl(BRect(10, 10, 200, 20), "BackFileEntry", nullptr, text,
                                   new BMessage(kCommitted));
    auto* other = new BButton(BRect(10, 60, 100, 80), "other", "Select", nullptr);
    window->background->AddChild(field);
    window->background->AddChild(other);
    return {window, field, other};
}

std::string text_of(const Fixture& f) {
    return locked(f.window, [&] { return std::string(f.field->Text()); });
}

TEST(TextControlTest, SendsOnEnterAndOnFocusLossAfterAChangeOnly) {
    robot::Robot robot;
    Fixture f = make("Text commit", "");
    show(f.window);

    robot.Click(on_screen(f.field, BPoint(20, 5)));
    robot.TypeText("abc");
    f.window->Settle();
    EXPECT_EQ(f.window->Count(kCommitted), 0u) << "typing alone sends nothing";
    robot.TypeKey(B_ENTER);
    ASSERT_TRUE(WaitFor([&] { return f.window->Count(kCommitted) == 1; }));
    EXPECT_EQ(text_of(f), "abc");

    robot.TypeKey(B_END);
    robot.TypeText("d");
    robot.TypeKey(B_TAB);  // the focus leaves after a change
    ASSERT_TRUE(WaitFor([&] { return f.window->Count(kCommitted) == 2; }));
    EXPECT_EQ(locked(f.window, [&] { return f.window->CurrentFocus(); }), f.other);

    robot.Click(on_screen(f.field, BPoint(20, 5)));
    robot.Click(on_screen(f.other, BPoint(10, 8)));  // the focus leaves without a change
    f.window->Settle();
    EXPECT_EQ(f.window->Count(kCommitted), 2u);

    locked(f.window, [&] { return f.field->SetText("/set/by/program"), 0; });
    robot.Click(on_screen(f.field, BPoint(20, 5)));
    robot.TypeKey(B_TAB);
    f.window->Settle();
    EXPECT_EQ(f.window->Count(kCommitted), 2u) << "SetText is not a user's change";
    quit(f.window);
}

// Enter in a field commits it even where a default button waits for Enter;
// with the focus elsewhere, Enter is the default button's.
TEST(TextControlTest, EnterCommitsTheFieldInAWindowWithADefaultButton) {
    constexpr uint32 kDefaultPressed = four_cc("dflt");
    robot::Robot robot;
    Fixture f = make("Text and default", "");
    auto* button =
        new BButton(BRect(120, 60, 200, 80), "default", "Open", new BMessage(kDefaultPressed));
    locked(f.window, [&] {
        f.window->background->AddChild(button);
        button->MakeDefault(true);
        return 0;
    });
    show(f.window);

    robot.Click(on_screen(f.field, BPoint(20, 5)));
    robot.TypeText("typed");
    robot.TypeKey(B_ENTER);
    ASSERT_TRUE(WaitFor([&] { return f.window->Count(kCommitted) == 1; }));
    f.window->Settle();
    EXPECT_EQ(f.window->Count(kDefaultPressed), 0u);

    robot.TypeKey(B_TAB);  // the focus to another button
    ASSERT_TRUE(WaitFor([&] { return locked(f.window, [&] { return f.other->IsFocus(); }); }));
    robot.TypeKey(B_ENTER);
    ASSERT_TRUE(WaitFor([&] { return f.window->Count(kDefaultPressed) == 1; }));
    quit(f.window);
}

TEST(TextControlTest, EditingKeysSelectionAndClipboard) {
    robot::Robot robot;
    Fixture f = make("Text editing", "");
    show(f.window);
    robot.Click(on_screen(f.field, BPoint(20, 5)));

    struct Step {
        std::string keys;  // typed as text, then the special keys below
        std::vector<std::pair<char, uint32>> special;
        std::string expected;
    };
    const Step steps[] = {
        {"hello", {}, "hello"},
        {"", {{B_BACKSPACE, 0}}, "hell"},
        {"", {{B_HOME, 0}, {B_DELETE, 0}}, "ell"},
        {"",
         {{B_RIGHT_ARROW, B_SHIFT_KEY}, {B_RIGHT_ARROW, B_SHIFT_KEY}, {'x', B_COMMAND_KEY}},
         "l"},
        {"", {{B_END, 0}, {'v', B_COMMAND_KEY}, {'v', B_COMMAND_KEY}}, "lelel"},
        {"",
         {{B_LEFT_ARROW, B_SHIFT_KEY}, {'c', B_COMMAND_KEY}, {B_HOME, 0}, {'v', B_COMMAND_KEY}},
         "llelel"},
        {"", {{'a', B_COMMAND_KEY}}, "llelel"},
        {"new", {}, "new"},  // typing replaces the selection
    };
    for (const Step& step : steps) {
        robot.TypeText(step.keys);
        for (auto [key, modifiers] : step.special) {
            robot.TypeKey(key, modifiers);
        }
        f.window->Settle();
        EXPECT_EQ(text_of(f), step.expected);
    }
    EXPECT_EQ(f.window->Count(kCommitted), 0u);
    quit(f.window);
}

TEST(TextControlTest, ADragSelectsAClickPlacesTheCaretAndADoubleClickSelectsAll) {
    robot::Robot robot;
    Fixture f = make("Text mouse", "abcdef");
    show(f.window);
    // The text starts 3 pixels inside the field.
    auto at = [&](const char* prefix) {
        float x = locked(f.window, [&] { return f.field->StringWidth(prefix); });
        return on_screen(f.field, BPoint(3 + x, 8));
    };
    robot.Press(at("a"));
    robot.MoveTo(at("abcde"));
    robot.Release();
    robot.TypeKey(B_DELETE);
    f.window->Settle();
    EXPECT_EQ(text_of(f), "af");

    BPoint end = at("af") + BPoint(40, 0);  // far from the press: a new click
    robot.Click(end);
    robot.TypeText("X");
    f.window->Settle();
    EXPECT_EQ(text_of(f), "afX");

    robot.Click(end);
    robot.TypeText("y");
    f.window->Settle();
    EXPECT_EQ(text_of(f), "y") << "the second click of a double click selected everything";
    quit(f.window);
}

TEST(TextControlTest, TextWiderThanTheFieldScrollsToKeepTheCaretInView) {
    robot::Robot robot;
    Fixture f = make("Text scroll", "");
    show(f.window);
    robot.Click(on_screen(f.field, BPoint(20, 5)));
    robot.TypeText("the quick brown fox jumps over the lazy dog and keeps on running");
    robot.TypeText("W");
    f.window->SettleDrawing();

    // The last letter typed is drawn inside the field: a dark pixel near its
    // right end, where the text's start would be without scrolling.
    robot::Image pixels = robot.WindowPixels("Text scroll");
    BRect frame = locked(f.window, [&] { return f.field->Frame(); });
    int dark = 0;
    for (int32 y = int32(frame.top) + 3; y < int32(frame.bottom) - 2; ++y) {
        for (int32 x = int32(frame.right) - 30; x < int32(frame.right) - 3; ++x) {
            dark += pixels.ColorAt(x, y).red < 100;
        }
    }
    EXPECT_GT(dark, 5);
    quit(f.window);
}

// On the manual clock, at the window's pulse rate: the caret of a focused
// empty field is lit through the first pulse after the click, then blinks; a
// key that moves it lights it for a whole period again; an unfocused field
// asks for no pulses.
TEST(TextControlTest, TheCaretBlinksAndStaysLitAfterEveryMove) {
    platform_clock::UseManualClock(1'000'000);
    robot::Robot robot;
    Fixture f = make("Text caret", "");
    show(f.window);
    const bigtime_t period = f.window->PulseRate();
    const BRect frame = locked(f.window, [&] { return f.field->Frame(); });
    // The field is empty: its only black pixels are the caret's.
    auto caret_lit = [&] {
        f.window->SettleDrawing();
        robot::Image pixels = robot.WindowPixels("Text caret");
        int black = 0;
        for (int32 y = int32(frame.top) + 3; y < int32(frame.bottom) - 2; ++y) {
            for (int32 x = int32(frame.left) + 2; x < int32(frame.right) - 2; ++x) {
                black += (pixels.At(x, y) & 0xffffff) == 0;
            }
        }
        return black > 0;
    };
    robot.Click(on_screen(f.field, BPoint(20, 5)));
    EXPECT_TRUE(caret_lit());
    const bool phases[] = {true, false, true, false};
    for (bool lit : phases) {
        platform_clock::Advance(period);
        EXPECT_EQ(caret_lit(), lit);
    }
    robot.TypeKey(B_HOME);
    EXPECT_TRUE(caret_lit()) << "a move lights it at once";
    platform_clock::Advance(period);
    EXPECT_TRUE(caret_lit()) << "and keeps it lit through the next pulse";
    platform_clock::Advance(period);
    EXPECT_FALSE(caret_lit());

    robot.TypeKey(B_TAB);  // the focus goes to the button
    f.window->Settle();
    EXPECT_FALSE(locked(f.window, [&] { return (f.field->Flags() & B_PULSE_NEEDED) != 0; }));
    EXPECT_FALSE(caret_lit());
    quit(f.window);
    platform_clock::UseRealClock();
}

}  // namespace
