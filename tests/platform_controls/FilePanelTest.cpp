// The file panel as a user works it: the listing, moving into a folder,
// choosing a file (the reply carries its ref) by the list or by a typed path,
// and Cancel or Escape, which only hide it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/Message.h"
#include "interface/Button.h"
#include "tests/platform_controls/ControlWindow.h"
#include "tracker/FileListView.h"
#include "tracker/FilePanel.h"

namespace {

using namespace controls_test;
using robot::WaitFor;

namespace fs = std::filesystem;
constexpr uint32 kChosen = four_cc("bchm");

class FilePanelTest : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("vu-panel-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "sub");
        for (const char* name : {"b.png", "A.txt", "sub/inner.png"}) {
            std::ofstream(dir / name) << "x";
        }
        window = new ControlWindow("Preferences");
        show(window);
        BMessenger target(window);
        entry_ref start;
        BEntry(dir.c_str()).GetRef(&start);
        BMessage reply(kChosen);
        panel = new BFilePanel(B_OPEN_PANEL, &target, &start, B_FILE_NODE, false, &reply);
        panel->Show();
        ASSERT_TRUE(robot.WaitForWindow("Open File"));
        list = static_cast<FileListView*>(panel->Window()->FindView("FileList"));
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override {
        delete panel;
        quit(window);
        fs::remove_all(dir);
    }

    std::vector<std::string> Names() {
        return locked(panel->Window(), [&] {
            std::vector<std::string> names;
            for (const FileRow& row : list->Rows()) {
                names.push_back(row.name);
            }
            return names;
        });
    }
    BPoint Row(const std::string& name) {
        BRect frame = locked(panel->Window(), [&] { return list->RowFrame(list->IndexOf(name)); });
        return on_screen(list, BPoint(frame.left + 30, frame.top + 4));
    }
    void DoubleClick(const std::string& name) {
        BPoint at = Row(name);
        robot.Click(at);
        robot.Click(at);
    }

    robot::Robot robot;
    fs::path dir;
    ControlWindow* window = nullptr;
    BFilePanel* panel = nullptr;
    FileListView* list = nullptr;
};

TEST_F(FilePanelTest, ListsFoldersFirstAndADoubleClickedFileIsReportedByItsRef) {
    EXPECT_EQ(Names(), (std::vector<std::string>{"..", "sub", "A.txt", "b.png"}));
    DoubleClick("b.png");
    ASSERT_TRUE(WaitFor([&] { return window->Count(kChosen) == 1; }));
    entry_ref ref;
    ASSERT_EQ(window->Last().FindRef("refs", &ref), B_OK);
    EXPECT_EQ(fs::path(ref.path), dir / "b.png");
    EXPECT_TRUE(WaitFor([&] { return !panel->IsShowing(); })) << "hidden when done";
}

TEST_F(FilePanelTest, OpenOnAFolderGoesIntoItThenOpenChoosesTheSelectedFile) {
    BButton* open = static_cast<BButton*>(panel->Window()->FindView("OpenButton"));
    robot.Click(Row("sub"));
    robot.Click(on_screen(open, BPoint(10, 8)));
    ASSERT_TRUE(WaitFor([&] { return Names() == std::vector<std::string>{"..", "inner.png"}; }));
    robot.Click(Row("inner.png"));
    robot.Click(on_screen(open, BPoint(10, 8)));
    ASSERT_TRUE(WaitFor([&] { return window->Count(kChosen) == 1; }));
    entry_ref ref;
    ASSERT_EQ(window->Last().FindRef("refs", &ref), B_OK);
    EXPECT_EQ(fs::path(ref.path), dir / "sub" / "inner.png");

    // Up again by the ".." row: the folder we came from is selected.
    panel->Show();
    DoubleClick("..");
    ASSERT_TRUE(WaitFor([&] { return Names().size() == 4; }));
    EXPECT_EQ(locked(panel->Window(), [&] { return list->FirstSelected(); }), 1);
}

// Cancel, or Escape wherever the focus is: the panel hides and sends nothing.
TEST_F(FilePanelTest, CancelAndEscapeOnlyHideThePanel) {
    BWindow* panelWindow = panel->Window();
    auto* cancel = static_cast<BButton*>(panelWindow->FindView("CancelButton"));
    BView* field = panelWindow->FindView("PathField");
    // Each with a file selected, a different one each time (two clicks on one
    // row in a row would be a double click, which chooses it).
    const struct {
        const char* how;
        const char* selected;
        std::function<void()> act;
    } ways[] = {
        {"Cancel", "A.txt", [&] { robot.Click(on_screen(cancel, BPoint(10, 8))); }},
        {"Escape in the list", "b.png", [&] { robot.TypeKey(B_ESCAPE); }},
        {"Escape in the path field", "A.txt",
         [&] {
             robot.Click(on_screen(field, BPoint(20, 5)));
             robot.TypeKey(B_ESCAPE);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        panel->Show();  // shown again as it was left
        ASSERT_TRUE(WaitFor([&] { return robot.FindWindow("Open File")->active; }));
        EXPECT_EQ(Names().size(), 4u);
        robot.Click(Row(way.selected));
        way.act();
        ASSERT_TRUE(WaitFor([&] { return !panel->IsShowing(); }));
        window->Settle();
        EXPECT_TRUE(window->SentMessages().empty());
    }
}

// Enter in the path field does what Open does with what it names, though Open
// is the window's default button.
TEST_F(FilePanelTest, EnterInThePathFieldGoesToATypedFolderAndChoosesATypedFile) {
    BView* field = panel->Window()->FindView("PathField");
    auto type_path = [&](const fs::path& path) {
        robot.Click(on_screen(field, BPoint(20, 5)));
        robot.TypeKey('a', B_COMMAND_KEY);
        robot.TypeText(path.string());
        robot.TypeKey(B_ENTER);
    };
    type_path(dir / "sub");
    ASSERT_TRUE(WaitFor([&] { return Names() == std::vector<std::string>{"..", "inner.png"}; }));
    window->Settle();
    EXPECT_TRUE(window->SentMessages().empty());
    type_path(dir / "A.txt");
    ASSERT_TRUE(WaitFor([&] { return window->Count(kChosen) == 1; }));
    entry_ref ref;
    ASSERT_EQ(window->Last().FindRef("refs", &ref), B_OK);
    EXPECT_EQ(fs::path(ref.path), dir / "A.txt");
    EXPECT_TRUE(WaitFor([&] { return !panel->IsShowing(); }));
}

}  // namespace
