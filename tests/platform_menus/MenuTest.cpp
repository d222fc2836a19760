// Pop-up menus as a user meets them: opened from a window's MouseDown
// without blocking it, a click on an item delivers its message (with the
// invoker's fields) to its target, a click outside or Escape delivers
// nothing, a synchronous Go returns the choice, and the items show their
// shortcuts.
#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/AppDefs.h"
#include "app/Message.h"
#include "interface/MenuItem.h"
#include "interface/PopUpMenu.h"
#include "tests/platform_interface/TestWindows.h"
#include "tests/support/Robot.h"

namespace {

using namespace testing_windows;
using robot::WaitFor;

// A file in the build's test-output folder, for pictures to look at.
std::string picture_path(const char* file) {
    // Makes missing parent folders too and leaves an existing folder alone, so any test may call
    // this first.
    std::filesystem::create_directories(VU_TEST_OUTPUT_DIR);
    return std::string(VU_TEST_OUTPUT_DIR) + "/" + file;
}

constexpr uint32 kShowPrefs = four_cc("vupf");
constexpr uint32 kClose = four_cc("clos");

// The meter's way: a secondary press opens the menu asynchronously.
class MenuView : public BView {
public:
    // Both flags are off: no radio mode, and no label taken from a marked item. The menu is not a
    // child of this view, so the view has to delete it itself.
    MenuView(BRect frame, Log* log) : BView(frame, "menu view", B_FOLLOW_ALL, B_WILL_DRAW) {
        fLog = log;
        fMenu = new BPopUpMenu("TestMenu", false, false);
    }
    ~MenuView() override { delete fMenu; }
    // The items are added here because Window() is null until the view is attached. The target is
    // set last, since SetTargetForItems reaches the items already in the menu. A second attachment
    // would add the items again; these tests attach the view once.
    void AttachedToWindow() override {
        fMenu->AddItem(new BMenuItem("Preferences", new BMessage(kShowPrefs), 'p'));
        fMenu->AddItem(new BMenuItem("Close", new BMessage(kClose), 'x'));
        fMenu->SetTargetForItems(Window());
    }
    // Go takes screen coordinates, hence the conversion. The flags ask for message delivery, no
    // opening in sticky mode, and an asynchronous run, so the log line follows while the menu may
    // still be open. The button is not looked at: a primary press that reached this view would
    // open the menu as well.
    void MouseDown(BPoint where) override {
        fMenu->Go(ConvertToScreen(where), true, false, true);
        fLog->Add("mouse down returned");
    }
    BPopUpMenu* Menu() const { return fMenu; }

private:
    // Borrowed from the test, which must keep it alive until the window's thread has ended.
    Log* fLog;
    BPopUpMenu* fMenu;
};

// Logs the chosen item's message with its invoker fields.
class MenuOwner : public BWindow {
public:
    explicit MenuOwner(Log* log)
        : BWindow(BRect(200, 200, 499, 299), "Owner", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
                  0),
          fLog(log) {
        fView = new MenuView(Bounds(), log);
        AddChild(fView);
    }
    // Turns a delivered item into one line of text, so a test can check all the fields at once.
    // Choosing the second item gives "close index 1 source when". A missing index would show as
    // -1, and a missing time would drop the word "when".
    void MessageReceived(BMessage* message) override {
        if (message->what == kShowPrefs || message->what == kClose) {
            int64 when = 0;
            void* source = nullptr;
            int32 index = -1;
            message->FindInt64("when", &when);
            message->FindPointer("source", &source);
            message->FindInt32("index", &index);
            // Ties the two fields together: the source pointer has to be the item found at the
            // reported index.
            bool fromItem = source == fView->Menu()->ItemAt(index);
            fLog->Add(std::string(message->what == kShowPrefs ? "prefs" : "close") + " index " +
                      std::to_string(index) + (fromItem ? " source" : "") +
                      (when > 0 ? " when" : ""));
        } else if (message->what == four_cc("ping")) {
            // Messages are handled in order, so this line in the log shows that whatever was
            // posted to the window earlier has been handled.
            fLog->Add("ping");
        } else {
            BWindow::MessageReceived(message);
        }
    }
    MenuView* View() const { return fView; }

private:
    Log* fLog;
    MenuView* fView;
};

// The owner's thread writes to the log, so the owner has to be gone before the members are
// destroyed. TearDown sees to that: quit returns after the thread has ended, and GoogleTest runs
// TearDown even if an assertion in SetUp failed.
struct MenuFixture : testing::Test {
    void SetUp() override {
        owner = new MenuOwner(&log);
        owner->Show();
        ASSERT_TRUE(robot.WaitForWindow("Owner"));
    }
    void TearDown() override { quit(owner); }

    // Opens the menu with a secondary click at a point of the owner.
    std::optional<robot::WindowInfo> OpenMenu(BPoint inOwner = BPoint(50, 40)) {
        // The owner's left top corner is at (200, 200), so the default point becomes (250, 240) on
        // the screen. The click includes the release, and the menu is expected to stay open after
        // it.
        robot.Click(BPoint(200, 200) + inOwner, B_SECONDARY_MOUSE_BUTTON);
        return robot.WaitForWindow("TestMenu");
    }
    // Item frames are relative to the menu, so the corner of its window is added. The point lies
    // 20 pixels in from the item's left edge, at half its height.
    BPoint ItemPoint(const robot::WindowInfo& menu, int32 index) {
        BRect item = owner->View()->Menu()->ItemAt(index)->Frame();
        return menu.frame.LeftTop() + BPoint(item.left + 20, (item.top + item.bottom) / 2);
    }
    // False if the menu is still there when the wait runs out.
    bool MenuGone() {
        return WaitFor([&] { return !robot.FindWindow("TestMenu"); });
    }

    robot::Robot robot;
    Log log;
    MenuOwner* owner = nullptr;
};

TEST_F(MenuFixture, AsynchronousGoReturnsAtOnceAndAClickDeliversTheItem) {
    auto menu = OpenMenu();
    ASSERT_TRUE(menu);
    // MouseDown returned with the menu open (it may show just before).
    ASSERT_TRUE(WaitFor([&] { return log.Has("mouse down returned"); }));
    // The menu opens with its corner at the pressed point: 200 + 50 and 200 + 40.
    EXPECT_EQ(menu->frame.LeftTop(), BPoint(250, 240));
    // The menu does not take the focus, so opening it leaves the owner's focus alone.
    EXPECT_TRUE(menu->flags & B_AVOID_FOCUS);
    // The owner keeps handling messages while the menu is open.
    owner->PostMessage(four_cc("ping"));
    ASSERT_TRUE(WaitFor([&] { return log.Has("ping"); }));
    // Handling a message in the owner must not close the menu.
    EXPECT_TRUE(robot.FindWindow("TestMenu"));

    robot.Click(ItemPoint(*menu, 1));
    ASSERT_TRUE(WaitFor([&] { return log.Count("close") == 1; }));
    EXPECT_TRUE(log.Has("close index 1 source when"));
    EXPECT_TRUE(MenuGone());
    // Asked after the other item's message has arrived, so a stray "prefs" handled before it would
    // be in the log.
    EXPECT_EQ(log.Count("prefs"), 0u);
}

// The whole choice is one press: the menu opens while the button is down, and the release over an
// item picks it. The release names the same button as the press.
TEST_F(MenuFixture, PressDragAndReleaseOnAnItemChoosesIt) {
    robot.Press(BPoint(250, 240), B_SECONDARY_MOUSE_BUTTON);
    auto menu = robot.WaitForWindow("TestMenu");
    ASSERT_TRUE(menu);
    robot.MoveTo(ItemPoint(*menu, 0));
    robot.Release(B_SECONDARY_MOUSE_BUTTON);
    ASSERT_TRUE(WaitFor([&] { return log.Has("prefs index 0 source when"); }));
    EXPECT_TRUE(MenuGone());
}

struct DismissCase {
    const char* name;
    enum { kClickOutside, kEscape, kDragOffAndRelease } how;
    friend void PrintTo(const DismissCase& c, std::ostream* os) { *os << c.name; }
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class MenuDismissTest : public MenuFixture, public testing::WithParamInterface<DismissCase> {};

TEST_P(MenuDismissTest, ClosesWithoutDelivering) {
    if (GetParam().how == DismissCase::kDragOffAndRelease) {
        robot.Press(BPoint(250, 240), B_SECONDARY_MOUSE_BUTTON);
        auto menu = robot.WaitForWindow("TestMenu");
        ASSERT_TRUE(menu);
        // Passes over an item first, so that an item has been under the pointer and leaving it has
        // to undo the choice. The point (900, 900) is outside both the menu and the owner, which
        // ends at (499, 299).
        robot.MoveTo(ItemPoint(*menu, 0));
        robot.MoveTo(BPoint(900, 900));
        robot.Release(B_SECONDARY_MOUSE_BUTTON);
    } else {
        ASSERT_TRUE(OpenMenu());
        if (GetParam().how == DismissCase::kEscape) {
            robot.TypeKey(char(B_ESCAPE));
        } else {
            robot.Click(BPoint(450, 280));  // on the owner, outside the menu
        }
    }
    ASSERT_TRUE(MenuGone());
    // Nothing was delivered, and the click that closed the menu was not the
    // owner's either: a ping posted now is the next thing it sees.
    owner->PostMessage(four_cc("ping"));
    ASSERT_TRUE(WaitFor([&] { return log.Has("ping"); }));
    EXPECT_EQ(log.Count("prefs") + log.Count("close"), 0u);
    // The one entry comes from opening the menu. MouseDown logs for any button, so a closing click
    // passed on to the owner would make it two.
    EXPECT_EQ(log.Count("mouse down returned"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Ways, MenuDismissTest,
                         testing::Values(DismissCase{"ClickOutside", DismissCase::kClickOutside},
                                         DismissCase{"Escape", DismissCase::kEscape},
                                         DismissCase{"DragOff", DismissCase::kDragOffAndRelease}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuFixture, KeysMoveTheHighlightAndEnterChooses) {
    ASSERT_TRUE(OpenMenu());
    // The first press goes to item 0 and the second to item 1, so this also needs the menu to open
    // with nothing highlighted.
    robot.TypeKey(char(B_DOWN_ARROW));
    robot.TypeKey(char(B_DOWN_ARROW));
    robot.TypeKey(char(B_ENTER));
    ASSERT_TRUE(WaitFor([&] { return log.Has("close index 1 source when"); }));
}

TEST_F(MenuFixture, TheOpenMenuShowsShortcutsAndHighlightsTheItemUnderThePointer) {
    auto menu = OpenMenu();
    ASSERT_TRUE(menu);
    robot.MoveTo(ItemPoint(*menu, 0));
    robot::Image pixels;
    BRect item = owner->View()->Menu()->ItemAt(0)->Frame();
    rgb_color selection = ui_color(B_MENU_SELECTION_BACKGROUND_COLOR);
    // Probes two pixels in from the item's corner, clear of its label. The image that shows the
    // highlight is kept for the checks below.
    ASSERT_TRUE(WaitFor([&] {
        pixels = robot.WindowPixels("TestMenu");
        return pixels.width > 0 &&
               pixels.ColorAt(int32(item.left) + 2, int32(item.top) + 2) == selection;
    }));
    robot::Robot::Save(robot.Screen(), picture_path("menu_open.png"));
    // Ink at the right end of each row: the shortcut text.
    for (int32 index : {0, 1}) {
        // Looks at a strip from 40 to 8 pixels before the right edge. A pixel counts as ink if its
        // three channels add up to less than 200 of 765, and the comparison adds 1 or 0.
        BRect row = owner->View()->Menu()->ItemAt(index)->Frame();
        int32 ink = 0;
        for (int32 y = int32(row.top); y <= int32(row.bottom); ++y) {
            for (int32 x = int32(row.right) - 40; x < int32(row.right) - 8; ++x) {
                rgb_color c = pixels.ColorAt(x, y);
                ink += c.red + c.green + c.blue < 200;
            }
        }
        EXPECT_GT(ink, 10) << "row " << index;
    }
    // The bottom edge belongs to the first item, so 3 pixels further down is past its highlight.
    EXPECT_EQ(pixels.ColorAt(int32(item.left) + 2, int32(item.bottom) + 3),
              ui_color(B_MENU_BACKGROUND_COLOR));  // the second row is not highlighted
    robot.TypeKey(char(B_ESCAPE));
    EXPECT_TRUE(MenuGone());
}

// The command key is part of each shortcut even if the caller leaves it out: modifiers 0 still
// give "Ctrl+X", and the option key alone gives "Ctrl+Alt+W". Letters are shown in upper case, and
// key 0 means no shortcut, so the text is empty.
TEST(MenuItemTest, ShortcutTextNamesTheModifiers) {
    struct Case {
        char key;
        uint32 modifiers;
        const char* text;
    };
    for (Case c : {Case{'p', B_COMMAND_KEY, "Ctrl+P"}, Case{'x', 0, "Ctrl+X"},
                   Case{'q', B_COMMAND_KEY | B_SHIFT_KEY, "Ctrl+Shift+Q"},
                   Case{'w', B_OPTION_KEY, "Ctrl+Alt+W"}, Case{0, B_COMMAND_KEY, ""}}) {
        BMenuItem item("Item", nullptr, c.key, c.modifiers);
        EXPECT_EQ(item.ShortcutText(), c.text);
    }
}

TEST(MenuTest, RadioModeKeepsOneMarkAndFindsItemsByLabelAndCommand) {
    BMenu menu("radio");
    menu.SetRadioMode(true);
    auto* a = new BMenuItem("A", new BMessage(four_cc("aaaa")));
    auto* b = new BMenuItem("B", new BMessage(four_cc("bbbb")));
    menu.AddItem(a);
    menu.AddItem(b);
    a->SetMarked(true);
    // Marking the second item takes the mark off the first; the test does not clear it itself.
    b->SetMarked(true);
    EXPECT_FALSE(a->IsMarked());
    EXPECT_EQ(menu.FindMarked(), b);
    EXPECT_EQ(menu.FindItem("A"), a);
    // The cast selects the lookup by command rather than the one by label.
    EXPECT_EQ(menu.FindItem(uint32(four_cc("bbbb"))), b);
    EXPECT_EQ(menu.IndexOf(b), 1);
    // Removing hands the item back, so the test deletes it, while the other stays the menu's. That
    // one moves up from index 1 to 0.
    EXPECT_TRUE(menu.RemoveItem(a));
    EXPECT_EQ(a->Menu(), nullptr);
    EXPECT_EQ(menu.ItemAt(0), b);
    delete a;
}

// The message is checked before the target: the first item has neither and reports B_BAD_VALUE,
// the second has a message and reports B_BAD_HANDLER.
TEST(MenuTest, InvokeWithoutATargetOrMessageFails) {
    BMenuItem noMessage("None", nullptr);
    EXPECT_EQ(noMessage.Invoke(), B_BAD_VALUE);
    BMenuItem noTarget("Lost", new BMessage(four_cc("lost")));
    EXPECT_EQ(noTarget.Invoke(), B_BAD_HANDLER);
}

// A synchronous Go from a plain thread (as a player's thread would call it).
TEST(PopUpMenuTest, SynchronousGoReturnsTheChosenItemOrNull) {
    robot::Robot robot;
    BPopUpMenu menu("SyncMenu");  // radio mode, as the default has it
    auto* first = new BMenuItem("First", new BMessage(four_cc("frst")));
    auto* second = new BMenuItem("Second", new BMessage(four_cc("scnd")));
    menu.AddItem(first);
    menu.AddItem(second);

    // Both rounds use the same menu, so it also has to open again after it was closed.
    for (bool choose : {true, false}) {
        std::atomic<BMenuItem*> chosen = nullptr;
        std::atomic<bool> returned = false;
        // Go blocks its caller until the menu closes, so it needs a thread of its own while the
        // test plays the user.
        std::thread go([&] {
            chosen.store(menu.Go(BPoint(600, 400)));
            returned.store(true);
        });
        auto shown = robot.WaitForWindow("SyncMenu");
        ASSERT_TRUE(shown);
        // The menu is on screen and Go has not come back, which shows that it waits.
        EXPECT_FALSE(returned.load());
        if (choose) {
            BRect item = second->Frame();
            robot.Click(shown->frame.LeftTop() + BPoint(item.left + 20, item.top + 5));
        } else {
            robot.TypeKey(char(B_ESCAPE));
        }
        // After the join the answer is final, and the menu must already be closed when Go returns.
        go.join();
        EXPECT_EQ(chosen.load(), choose ? second : nullptr);
        EXPECT_FALSE(menu.IsOpen());
    }
    // The mark dates from the first round; leaving with Escape in the second did not clear it.
    EXPECT_TRUE(second->IsMarked());  // radio mode marks the choice
}

TEST(PopUpMenuTest, MenuStaysOnScreenAndDeletingItClosesItsWindow) {
    robot::Robot robot;
    auto* menu = new BPopUpMenu("EdgeMenu", false, false);
    menu->AddItem(new BMenuItem("Somewhere", new BMessage(four_cc("smwh")), 's'));
    BRect screen = server::Server::Get().ScreenFrame();
    // With its left top at the last pixel of the screen, the menu would lie outside, so it has to
    // be shifted to fit. The asynchronous run lets the test look at it from this same thread.
    menu->Go(screen.RightBottom(), false, false, true);
    auto shown = robot.WaitForWindow("EdgeMenu");
    ASSERT_TRUE(shown);
    EXPECT_TRUE(screen.Contains(shown->frame));
    EXPECT_TRUE(menu->IsOpen());
    // The window is looked up right after this without waiting, so the destructor has to close it
    // before it returns.
    delete menu;
    EXPECT_FALSE(robot.FindWindow("EdgeMenu"));
}

}  // namespace
