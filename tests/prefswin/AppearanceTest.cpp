// The Appearance tab through the preferences window, as a user works it: the
// built-in image switches, white as transparent, the file-name fields, and
// choosing an image in the shared open-file panel, with its alerts.
#include <gtest/gtest.h>

#include <string>

#include "PrefsWindowFixture.h"
#include "interface/Button.h"
#include "interface/CheckBox.h"
#include "interface/TextControl.h"
#include "prefs/PrefsMessages.h"
#include "storage/Path.h"
#include "tracker/FileListView.h"

namespace {

using namespace prefswin_test;

std::string path_of(const BEntry& entry) {
    BPath path(&entry);
    return path.Path() ? path.Path() : "";
}

class AppearanceTab : public PrefsWindowTest {
protected:
    void OpenOnAppearance() {
        Open();
        SelectTab(1);
    }
    void MakeFile(const std::string& name) { dir.Write(name, {1}); }
    std::string Text(BTextControl* field) {
        return locked(window, [&] { return std::string(field->Text()); });
    }
    bool Enabled(BControl* control) {
        return locked(window, [&] { return control->IsEnabled(); });
    }
    // The panel's window, once the robot sees it shown, moved aside as a
    // user would drag it, so it covers nothing of the preferences window.
    robot::WindowInfo PanelShown() {
        auto info = robot.WaitForWindow("Open File");
        EXPECT_TRUE(info);
        BWindow* panel = file_panel->Window();
        locked(panel, [&] {
            panel->MoveTo(700, 20);
            return 0;
        });
        EXPECT_TRUE(WaitFor([&] {
            auto moved = robot.FindWindow("Open File");
            return moved && moved->frame.left == 700;
        }));
        return *info;
    }
    // Double-clicks a file of the panel's listing.
    void ChooseInPanel(const std::string& name) {
        BWindow* panel = file_panel->Window();
        auto* list = static_cast<FileListView*>(panel->FindView("FileList"));
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(
            WaitFor([&] { return locked(panel, [&] { return list->IndexOf(name); }) >= 0; }));
        BRect row = locked(panel, [&] { return list->RowFrame(list->IndexOf(name)); });
        BPoint at = on_screen(list, BPoint(row.left + 30, row.top + 4));
        robot.Click(at);
        robot.Click(at);
    }
};

TEST_F(AppearanceTab, SwitchingTheBuiltInBackgroundAsksForAReloadOnlyWithAFileSet) {
    OpenOnAppearance();
    Click(Appear().default_back_box);
    EXPECT_FALSE(relaxed_load(prefs->default_back));
    EXPECT_FALSE(relaxed_load(prefs->back_changed)) << "no file to switch to";
    EXPECT_TRUE(Enabled(Appear().back_file_field));
    EXPECT_TRUE(Enabled(Appear().back_select_button));

    prefs->SetBackBitmapName((dir / "dial.png").c_str());
    relaxed_store(prefs->back_changed, false);
    Click(Appear().default_back_box);
    EXPECT_TRUE(relaxed_load(prefs->default_back));
    EXPECT_TRUE(relaxed_load(prefs->back_changed));
    EXPECT_FALSE(Enabled(Appear().back_file_field));
    EXPECT_FALSE(Enabled(Appear().back_select_button));
}

TEST_F(AppearanceTab, SwitchingTheBuiltInForegroundWorksTheSameForTheForeground) {
    prefs->SetFrontBitmapName((dir / "cover.png").c_str());
    relaxed_store(prefs->front_changed, false);
    OpenOnAppearance();
    Click(Appear().default_front_box);
    EXPECT_FALSE(relaxed_load(prefs->default_front));
    EXPECT_TRUE(relaxed_load(prefs->front_changed));
    EXPECT_TRUE(Enabled(Appear().front_file_field));
    EXPECT_TRUE(Enabled(Appear().front_select_button));
    EXPECT_TRUE(relaxed_load(prefs->default_back)) << "the background is left alone";
}

TEST_F(AppearanceTab, WhiteAsTransparentAsksForAForegroundReloadOnEveryToggle) {
    OpenOnAppearance();
    for (bool expected : {false, true, false}) {
        relaxed_store(prefs->front_changed, false);
        Click(Appear().white_transparent_box);
        EXPECT_EQ(relaxed_load(prefs->white_transparent), expected);
        EXPECT_TRUE(relaxed_load(prefs->front_changed));
    }
}

// A typed path is taken when it is committed: switching to the other tab (which
// takes the focus from the field with the field), Enter, or closing the window
// from its close box, which comes before the field could send its commit.
TEST_F(AppearanceTab, ATypedPathIsTakenWhenCommittedOrWhenTheWindowCloses) {
    enum How { kTabSwitch, kEnter, kClose };
    relaxed_store(prefs->default_back, false);
    Open();
    for (How how : {kTabSwitch, kEnter, kClose}) {
        SCOPED_TRACE(how == kTabSwitch ? "tab switch" : how == kEnter ? "Enter" : "close");
        SelectTab(1);
        std::string back = dir / ("dial" + std::to_string(how) + ".png");
        Click(Appear().back_file_field);
        robot.TypeKey('a', B_COMMAND_KEY);  // the whole text, to type over it
        robot.TypeText(back);
        relaxed_store(prefs->back_changed, false);
        size_t commits = window->Count(BACK_NAME_MSG);
        if (how == kTabSwitch) {
            SelectTab(0);
        } else if (how == kEnter) {
            robot.TypeKey(B_ENTER);
        } else {
            ASSERT_TRUE(WaitFor([&] { return Text(Appear().back_file_field) == back; }));
            server::Server::Get().WindowCloseRequested(robot.FindWindow("Meter Preferences")->id);
            ASSERT_TRUE(WaitFor([&] { return !robot.FindWindow("Meter Preferences"); }));
            window = nullptr;  // gone
        }
        if (how != kClose) {
            ASSERT_TRUE(WaitFor([&] { return window->Count(BACK_NAME_MSG) == commits + 1; }));
            Settle();
        }
        EXPECT_EQ(path_of(prefs->BackEntry()), back);
        EXPECT_TRUE(relaxed_load(prefs->back_changed));
    }
}

// The meter refreshes the window while the user types a path (toggling white as
// transparent with the built-in cover does that): the typing stays, in the field
// and its focus, and so does typing whose commit has not been handled yet. A
// field without typing shows what the record holds.
TEST_F(AppearanceTab, ARefreshLeavesTypingAloneAndShowsTheRecordElsewhere) {
    relaxed_store(prefs->default_back, false);
    relaxed_store(prefs->default_front, false);
    prefs->SetBackBitmapName((dir / "old.png").c_str());
    OpenOnAppearance();
    BTextControl* field = Appear().back_file_field;
    std::string typed = dir / "typed.png";
    Click(field);
    robot.TypeKey('a', B_COMMAND_KEY);
    robot.TypeText(typed);
    Click(Appear().white_transparent_box);
    window->GetPrefs();  // as RefreshWindow does, from another thread
    EXPECT_EQ(Text(field), typed);
    EXPECT_TRUE(locked(window, [&] { return field->IsFocus(); }));
    EXPECT_EQ(path_of(prefs->BackEntry()), dir / "old.png");

    // The focus leaves and the field sends its commit; a refresh comes first.
    robot.TypeKey(B_END);
    robot.TypeText("2");
    ASSERT_TRUE(WaitFor([&] { return Text(field) == typed + "2"; }));
    ASSERT_TRUE(window->Lock());
    Appear().front_file_field->MakeFocus(true);
    window->GetPrefs();
    EXPECT_STREQ(field->Text(), (typed + "2").c_str());
    window->Unlock();
    ASSERT_TRUE(WaitFor([&] { return window->Count(BACK_NAME_MSG) == 1; }));
    Settle();
    EXPECT_EQ(path_of(prefs->BackEntry()), typed + "2");

    prefs->SetFrontBitmapName((dir / "cover.png").c_str());
    window->GetPrefs();
    EXPECT_EQ(Text(Appear().front_file_field), dir / "cover.png");
}

TEST_F(AppearanceTab, TwoSelectPressesShowOnePanelAndAChoiceSetsTheImageAndDiscardsIt) {
    MakeFile("dial.png");
    prefs->SetBackBitmapName((dir / "old.png").c_str());
    relaxed_store(prefs->default_back, false);
    OpenOnAppearance();

    Click(Appear().back_select_button);
    robot::WindowInfo first = PanelShown();
    Click(Appear().back_select_button);
    EXPECT_EQ(Shown("Open File"), 1u);

    // The panel starts in the folder of the current background.
    ChooseInPanel("dial.png");
    ASSERT_TRUE(WaitFor([&] { return window->Count(BACK_CHOSEN_MSG) == 1; }));
    Settle();
    std::string chosen = dir / "dial.png";
    EXPECT_EQ(Text(Appear().back_file_field), chosen);
    EXPECT_EQ(path_of(prefs->BackEntry()), chosen);
    EXPECT_EQ(file_panel, nullptr);
    EXPECT_TRUE(WaitFor([&] { return Shown("Open File") == 0; }));

    Click(Appear().back_select_button);
    robot::WindowInfo second = PanelShown();
    EXPECT_NE(second.id, first.id) << "a new panel after a choice";
}

TEST_F(AppearanceTab, APanelShownForTheOtherImageRepliesForTheImageItWasLastShownFor) {
    MakeFile("cover.png");
    prefs->SetBackBitmapName((dir / "dial.png").c_str());
    relaxed_store(prefs->default_back, false);
    relaxed_store(prefs->default_front, false);
    OpenOnAppearance();
    Click(Appear().back_select_button);
    PanelShown();
    Click(Appear().front_select_button);
    EXPECT_EQ(Shown("Open File"), 1u);
    ChooseInPanel("cover.png");
    ASSERT_TRUE(WaitFor([&] { return window->Count(FRONT_CHOSEN_MSG) == 1; }));
    Settle();
    EXPECT_EQ(window->Count(BACK_CHOSEN_MSG), 0u);
    EXPECT_EQ(path_of(prefs->FrontEntry()), dir / "cover.png");
    EXPECT_EQ(path_of(prefs->BackEntry()), dir / "dial.png");
}

// A chosen message without "refs": the alert, answered by the user; the
// image is left as it was and the panel is still discarded.
TEST_F(AppearanceTab, AChoiceWithoutARefShowsTheAlertAndStillDiscardsThePanel) {
    struct Case {
        uint32 select;
        uint32 chosen;
    };
    relaxed_store(prefs->default_back, false);
    relaxed_store(prefs->default_front, false);
    OpenOnAppearance();
    for (Case c :
         {Case{BACK_SELECT_MSG, BACK_CHOSEN_MSG}, Case{FRONT_SELECT_MSG, FRONT_CHOSEN_MSG}}) {
        SCOPED_TRACE(c.chosen);
        Click(c.select == BACK_SELECT_MSG ? Appear().back_select_button
                                          : Appear().front_select_button);
        PanelShown();
        window->PostMessage(c.chosen);  // as a panel that lost its file would
        auto alert = robot.WaitForWindow("OpenError");
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->look, B_MODAL_WINDOW_LOOK);
        ASSERT_TRUE(WaitFor([&] {
            auto now = robot.FindWindow("OpenError");
            return now && now->active;
        }));
        robot.TypeKey(B_ENTER);  // presses "OK"
        ASSERT_TRUE(WaitFor([&] { return !robot.FindWindow("OpenError"); }));
        Settle();
        EXPECT_EQ(file_panel, nullptr);
        EXPECT_TRUE(WaitFor([&] { return Shown("Open File") == 0; }));
        EXPECT_NE(prefs->BackEntry().InitCheck(), B_OK);
        EXPECT_NE(prefs->FrontEntry().InitCheck(), B_OK);
        EXPECT_FALSE(relaxed_load(prefs->back_changed));
        EXPECT_FALSE(relaxed_load(prefs->front_changed));
    }
}

}  // namespace
