// The file panel as a user works it: the listing, moving into a folder,
// choosing a file (the reply carries its ref), and Cancel, which only hides.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

TEST_F(FilePanelTest, CancelOnlyHidesThePanel) {
    BButton* cancel = static_cast<BButton*>(panel->Window()->FindView("CancelButton"));
    robot.Click(Row("b.png"));
    robot.Click(on_screen(cancel, BPoint(10, 8)));
    ASSERT_TRUE(WaitFor([&] { return !panel->IsShowing(); }));
    window->Settle();
    EXPECT_TRUE(window->SentMessages().empty());

    panel->Show();  // shown again as it was left
    EXPECT_TRUE(panel->IsShowing());
    EXPECT_EQ(Names().size(), 4u);
}

}  // namespace
