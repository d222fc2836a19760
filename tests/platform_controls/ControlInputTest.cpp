// Sliders, check boxes, radio buttons and buttons driven by the robot as a user: the
// messages they send, the range a slider keeps, disabled controls, and
// keyboard navigation with Tab.
#include <gtest/gtest.h>

#include "interface/Button.h"
#include "interface/CheckBox.h"
#include "interface/RadioButton.h"
#include "interface/Slider.h"
#include "tests/platform_controls/ControlWindow.h"

namespace {

using namespace controls_test;
using robot::WaitFor;

constexpr uint32 kInvoked = four_cc("invk");
constexpr uint32 kModified = four_cc("modf");

BSlider* make_slider(ControlWindow* window, int32 min, int32 max, bool modification,
                     float top = 10) {
    auto* slider = new BSlider(BRect(10, top, 310, top + 10), "slider", "Slider",
                               new BMessage(kInvoked), min, max, B_HORIZONTAL, B_TRIANGLE_THUMB);
    slider->SetHashMarks(B_HASH_MARKS_BOTTOM);
    slider->SetHashMarkCount(5);
    slider->SetLimitLabels("min", "max");
    if (modification) {
        slider->SetModificationMessage(new BMessage(kModified));
    }
    slider->ResizeToPreferred();
    window->background->AddChild(slider);
    return slider;
}

BPoint bar_point(BSlider* slider, float fraction) {
    BRect bar = locked(slider->Window(), [&] { return slider->BarFrame(); });
    return on_screen(slider, BPoint(bar.left + fraction * bar.Width(), bar.top + 3));
}

// Presses on the thumb, drags it to three quarters in steps, releases.
void drag_thumb(robot::Robot& robot, BSlider* slider) {
    BRect thumb = locked(slider->Window(), [&] { return slider->ThumbFrame(); });
    BPoint start = on_screen(slider, BPoint(thumb.left + thumb.Width() / 2, thumb.bottom - 2));
    BPoint end = bar_point(slider, 0.75f);
    robot.Press(start);
    for (int step = 1; step <= 10; ++step) {
        robot.MoveTo(BPoint(start.x + (end.x - start.x) * float(step) / 10, start.y));
    }
    robot.Release();
}

TEST(SliderTest, DraggingSendsModificationsWhileMovingAndOneInvocationOnRelease) {
    robot::Robot robot;
    auto* window = new ControlWindow("Slider drag");
    BSlider* slider = make_slider(window, 10, 150, true);
    show(window);

    drag_thumb(robot, slider);
    ASSERT_TRUE(WaitFor([&] { return window->Count(kInvoked) == 1; }));
    window->Settle();
    std::vector<Sent> sent = window->SentMessages();
    EXPECT_GE(window->Count(kModified), 5u);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().what, kInvoked);  // the release comes last
    for (size_t i = 1; i + 1 < sent.size(); ++i) {
        EXPECT_GT(sent[i].value, sent[i - 1].value) << "each modification is a new value";
    }
    int32 value = locked(window, [&] { return slider->Value(); });
    EXPECT_EQ(sent.back().value, value);
    EXPECT_NEAR(value, 10 + 0.75 * 140, 2);
    quit(window);
}

TEST(SliderTest, WithoutAModificationMessageOnlyTheReleaseSends) {
    robot::Robot robot;
    auto* window = new ControlWindow("Slider release");
    BSlider* slider = make_slider(window, 1, 25, false);
    show(window);

    drag_thumb(robot, slider);
    ASSERT_TRUE(WaitFor([&] { return window->Count(kInvoked) == 1; }));
    window->Settle();
    EXPECT_EQ(window->SentMessages().size(), 1u);
    quit(window);
}

TEST(SliderTest, AClickOnTheBarMovesTheThumbThere) {
    robot::Robot robot;
    auto* window = new ControlWindow("Slider click");
    BSlider* slider = make_slider(window, 0, 100, true);
    show(window);

    robot.Click(bar_point(slider, 0.25f));
    ASSERT_TRUE(WaitFor([&] { return window->Count(kInvoked) == 1; }));
    EXPECT_NEAR(locked(window, [&] { return slider->Value(); }), 25, 1);
    EXPECT_EQ(window->Count(kModified), 1u);
    quit(window);
}

TEST(SliderTest, ArrowKeysStepByTheIncrementAndStopAtTheEnds) {
    robot::Robot robot;
    auto* window = new ControlWindow("Slider keys");
    BSlider* slider = make_slider(window, 1, 5, false);
    locked(window, [&] {
        slider->SetKeyIncrementValue(1);
        slider->MakeFocus(true);
        return 0;
    });
    show(window);

    for (int press = 1; press <= 4; ++press) {
        robot.TypeKey(B_RIGHT_ARROW);
        ASSERT_TRUE(WaitFor([&] { return window->Count(kInvoked) == size_t(press); }));
        EXPECT_EQ(window->SentMessages().back().value, 1 + press);
    }
    robot.TypeKey(B_RIGHT_ARROW);
    window->Settle();
    EXPECT_EQ(locked(window, [&] { return slider->Value(); }), 5);
    robot.TypeKey(B_LEFT_ARROW);
    ASSERT_TRUE(WaitFor([&] { return window->SentMessages().back().value == 4; }));
    quit(window);
}

// The keys move the slider the user last clicked, not the one that had the
// focus before.
TEST(SliderTest, AClickGivesTheSliderTheKeys) {
    robot::Robot robot;
    auto* window = new ControlWindow("Slider focus");
    BSlider* first = make_slider(window, 1, 25, false);
    BSlider* second = make_slider(window, 1, 25, false, 150);
    locked(window, [&] {
        first->MakeFocus(true);
        return 0;
    });
    show(window);
    robot.Click(bar_point(second, 0.5f));
    ASSERT_TRUE(WaitFor([&] { return window->Count(kInvoked) == 1; }));
    const int32 clicked = locked(window, [&] { return second->Value(); });
    robot.TypeKey(B_RIGHT_ARROW);
    ASSERT_TRUE(WaitFor([&] { return window->Count(kInvoked) == 2; }));
    EXPECT_EQ(locked(window, [&] { return second->Value(); }), clicked + 1);
    EXPECT_EQ(locked(window, [&] { return first->Value(); }), 1);
    quit(window);
}

TEST(SliderTest, TheValueNeverLeavesTheRange) {
    robot::Robot robot;
    auto* window = new ControlWindow("Slider range");
    BSlider* slider = make_slider(window, 10, 150, true);
    show(window);

    // Dragged far beyond the left end of the bar, then nudged left by a key.
    BPoint start = bar_point(slider, 0.5f);
    robot.Press(start);
    robot.MoveTo(start - BPoint(1000, 0));
    robot.Release();
    ASSERT_TRUE(WaitFor([&] { return window->Count(kInvoked) == 1; }));
    locked(window, [&] { return slider->MakeFocus(true), 0; });
    robot.TypeKey(B_LEFT_ARROW);
    window->Settle();
    EXPECT_EQ(window->SentMessages().back().value, 10);

    locked(window, [&] {
        EXPECT_EQ(slider->Value(), 10);
        slider->SetValue(0);
        EXPECT_EQ(slider->Value(), 10);
        slider->SetPosition(2.0f);
        EXPECT_EQ(slider->Value(), 150);
        EXPECT_EQ(slider->ValueForPoint(BPoint(-50, 0)), 10);
        return 0;
    });
    quit(window);
}

TEST(CheckBoxTest, EachToggleByClickOrSpaceSendsOnce) {
    robot::Robot robot;
    auto* window = new ControlWindow("Check box");
    auto* box = new BCheckBox(BRect(10, 10, 11, 11), "box", "Lock Needle Velocities",
                              new BMessage(kInvoked));
    box->ResizeToPreferred();
    window->background->AddChild(box);
    show(window);

    BPoint inside = on_screen(box, BPoint(6, 6));
    robot.Click(inside);
    ASSERT_TRUE(WaitFor([&] { return window->Count(kInvoked) == 1; }));
    robot.Click(inside);
    ASSERT_TRUE(WaitFor([&] { return window->Count(kInvoked) == 2; }));
    locked(window, [&] { return box->MakeFocus(true), 0; });
    robot.TypeKey(B_SPACE);
    ASSERT_TRUE(WaitFor([&] { return window->Count(kInvoked) == 3; }));
    // A press that leaves the box before the release is not a toggle.
    robot.Press(inside);
    robot.MoveTo(inside + BPoint(0, 200));
    robot.Release();
    window->Settle();

    std::vector<Sent> sent = window->SentMessages();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].value, 1);
    EXPECT_EQ(sent[1].value, 0);
    EXPECT_EQ(sent[2].value, 1);
    EXPECT_EQ(locked(window, [&] { return box->Value(); }), B_CONTROL_ON);
    quit(window);
}

// One radio button of a group on at a time: a click, Space or an arrow key
// turns one on, the one that was on off, and sends once; the one already on
// sends nothing. A radio button of another parent is another group.
TEST(RadioButtonTest, ChoosingOneOfAGroupTurnsTheOthersOffAndSendsOnce) {
    robot::Robot robot;
    auto* window = new ControlWindow("Radio buttons");
    BRadioButton* group[3] = {};
    const char* labels[3] = {"Classic", "VU", "PPM DIN"};
    for (int i = 0; i < 3; ++i) {
        group[i] = new BRadioButton(BRect(10, 10 + 25 * i, 11, 11 + 25 * i), "radio", labels[i],
                                    new BMessage(kInvoked));
        group[i]->ResizeToPreferred();
        window->background->AddChild(group[i]);
    }
    auto* elsewhere = new BView(BRect(200, 10, 330, 40), "elsewhere", B_FOLLOW_NONE, 0);
    auto* other = new BRadioButton(BRect(0, 0, 1, 1), "other", "Other", new BMessage(kModified));
    other->ResizeToPreferred();
    elsewhere->AddChild(other);
    window->background->AddChild(elsewhere);
    locked(window, [&] {
        group[0]->SetValue(B_CONTROL_ON);
        other->SetValue(B_CONTROL_ON);
        return 0;
    });
    show(window);
    auto values = [&] {
        return locked(window, [&] {
            return std::vector<int32>{group[0]->Value(), group[1]->Value(), group[2]->Value(),
                                      other->Value()};
        });
    };

    robot.Click(on_screen(group[1], BPoint(6, 6)));
    ASSERT_TRUE(WaitFor([&] { return window->Count(kInvoked) == 1; }));
    EXPECT_EQ(values(), (std::vector<int32>{0, 1, 0, 1}));
    robot.Click(on_screen(group[1], BPoint(6, 6)));  // already on
    locked(window, [&] { return group[2]->MakeFocus(true), 0; });
    robot.TypeKey(B_SPACE);
    ASSERT_TRUE(WaitFor([&] { return window->Count(kInvoked) == 2; }));
    window->Settle();
    EXPECT_EQ(window->Count(kInvoked), 2u);
    EXPECT_EQ(window->Count(kModified), 0u);
    EXPECT_EQ(values(), (std::vector<int32>{0, 0, 1, 1}));
    EXPECT_EQ(window->SentMessages().back().value, B_CONTROL_ON);
    // Set by the program: the group follows, and nothing is sent.
    locked(window, [&] { return group[0]->SetValue(B_CONTROL_ON), 0; });
    window->Settle();
    EXPECT_EQ(values(), (std::vector<int32>{1, 0, 0, 1}));
    EXPECT_EQ(window->Count(kInvoked), 2u);

    // The arrows move the focus and the choice along the group, round its
    // ends, past a disabled button; each move sends once.
    locked(window, [&] {
        group[1]->SetEnabled(false);
        return group[0]->MakeFocus(true), 0;
    });
    robot.TypeKey(B_DOWN_ARROW);
    ASSERT_TRUE(WaitFor([&] { return window->Count(kInvoked) == 3; }));
    EXPECT_EQ(values(), (std::vector<int32>{0, 0, 1, 1})) << "past the disabled one";
    robot.TypeKey(B_RIGHT_ARROW);
    ASSERT_TRUE(WaitFor([&] { return window->Count(kInvoked) == 4; }));
    EXPECT_EQ(values(), (std::vector<int32>{1, 0, 0, 1})) << "round from the last";
    robot.TypeKey(B_UP_ARROW);
    ASSERT_TRUE(WaitFor([&] { return window->Count(kInvoked) == 5; }));
    EXPECT_EQ(values(), (std::vector<int32>{0, 0, 1, 1}));
    EXPECT_EQ(locked(window, [&] { return window->CurrentFocus(); }), group[2]);
    quit(window);
}

TEST(ButtonTest, SendsOnAClickAndOnSpaceOrEnterWithTheFocus) {
    robot::Robot robot;
    auto* window = new ControlWindow("Button");
    auto* button = new BButton(BRect(10, 10, 20, 20), "button", "Defaults", new BMessage(kInvoked));
    button->ResizeToPreferred();
    window->background->AddChild(button);
    show(window);

    BPoint centre = on_screen(button, BPoint(20, 8));
    robot.Click(centre);
    ASSERT_TRUE(WaitFor([&] { return window->Count(kInvoked) == 1; }));
    robot.Press(centre);  // released elsewhere: no click
    robot.MoveTo(centre + BPoint(300, 0));
    robot.Release();
    locked(window, [&] { return button->MakeFocus(true), 0; });
    robot.TypeKey(B_SPACE);
    robot.TypeKey(B_ENTER);
    ASSERT_TRUE(WaitFor([&] { return window->Count(kInvoked) == 3; }));
    window->Settle();
    EXPECT_EQ(window->Count(kInvoked), 3u);

    BMessage last = window->Last();
    void* source = nullptr;
    EXPECT_EQ(last.FindPointer("source", &source), B_OK);
    EXPECT_EQ(source, button);
    EXPECT_TRUE(last.HasInt64("when"));
    quit(window);
}

TEST(ControlTest, ADisabledControlIgnoresClicksAndKeys) {
    robot::Robot robot;
    auto* window = new ControlWindow("Disabled");
    auto* button = new BButton(BRect(10, 10, 100, 30), "button", "Select", new BMessage(kInvoked));
    auto* box = new BCheckBox(BRect(10, 50, 150, 70), "box", "Box", new BMessage(kInvoked));
    BSlider* slider = make_slider(window, 0, 100, true);
    slider->MoveTo(10, 90);
    window->background->AddChild(button);
    window->background->AddChild(box);
    for (BControl* control : std::initializer_list<BControl*>{button, box, slider}) {
        control->SetEnabled(false);
    }
    show(window);

    robot.Click(on_screen(button, BPoint(20, 10)));
    robot.Click(on_screen(box, BPoint(6, 8)));
    robot.Click(bar_point(slider, 0.8f));
    robot.TypeKey(B_TAB);  // nothing navigable is left to take the focus
    robot.TypeKey(B_SPACE);
    window->Settle();
    EXPECT_TRUE(window->SentMessages().empty());
    locked(window, [&] {
        EXPECT_EQ(box->Value(), 0);
        EXPECT_EQ(slider->Value(), 0);
        EXPECT_EQ(window->CurrentFocus(), nullptr);
        return 0;
    });
    quit(window);
}

TEST(NavigationTest, TabAndShiftTabMoveTheFocusAmongEnabledNavigableControls) {
    robot::Robot robot;
    auto* window = new ControlWindow("Navigation");
    auto* first = new BButton(BRect(10, 10, 100, 30), "first", "First", new BMessage(kInvoked));
    auto* skipped = new BCheckBox(BRect(10, 40, 150, 60), "skipped", "Off", nullptr);
    auto* second = new BCheckBox(BRect(10, 70, 150, 90), "second", "Second", nullptr);
    auto* third = new BButton(BRect(10, 100, 100, 120), "third", "Third", nullptr);
    for (BView* view : std::initializer_list<BView*>{first, skipped, second, third}) {
        window->background->AddChild(view);
    }
    skipped->SetEnabled(false);
    first->MakeFocus(true);
    show(window);

    auto focus = [&] { return locked(window, [&] { return window->CurrentFocus(); }); };
    robot.TypeKey(B_TAB);
    ASSERT_TRUE(WaitFor([&] { return focus() == second; }));
    robot.TypeKey(B_TAB);
    ASSERT_TRUE(WaitFor([&] { return focus() == third; }));
    robot.TypeKey(B_TAB);
    ASSERT_TRUE(WaitFor([&] { return focus() == first; }));
    robot.TypeKey(B_TAB, B_SHIFT_KEY);
    ASSERT_TRUE(WaitFor([&] { return focus() == third; }));

    // The focused control wears the keyboard-navigation blue.
    window->SettleDrawing();
    robot::Image pixels = robot.WindowPixels("Navigation");
    BRect frame = locked(window, [&] { return third->Frame(); });
    bool blue = false;
    for (int32 y = int32(frame.top); y <= int32(frame.bottom); ++y) {
        for (int32 x = int32(frame.left); x <= int32(frame.right); ++x) {
            rgb_color c = pixels.ColorAt(x, y);
            rgb_color mark = ui_color(B_KEYBOARD_NAVIGATION_COLOR);
            blue = blue || (c.red == mark.red && c.green == mark.green && c.blue == mark.blue);
        }
    }
    EXPECT_TRUE(blue);
    quit(window);
}

}  // namespace
