// The controls gallery on a real X server with openbox, worked with the real
// mouse and keyboard through xdotool. The gallery (--events) prints where its
// controls are and every message they send; each step waits for the line its
// input should cause.
#include <filesystem>
#include <fstream>

#include "interface/ColorControl.h"
#include "tests/e2e/E2eTest.h"
#include "tests/e2e_prefs/Layout.h"

namespace e2e_prefs {
namespace {

namespace fs = std::filesystem;
using e2e::Geometry;

std::string num(double value) {
    return std::to_string(int(value));
}

class GalleryTest : public e2e::E2eTest {
protected:
    void SetUp() override {
        StartSession(true);
        if (IsSkipped()) {
            return;
        }
        char scratch[] = "/tmp/vu-gallery-XXXXXX";
        ASSERT_TRUE(mkdtemp(scratch));
        fDir = scratch;
        fs::create_directories(fDir / "sub");
        std::ofstream(fDir / "sub" / "chosen.txt") << "chosen\n";
        std::ofstream(fDir / "a.txt") << "a\n";
        fGallery = fSession->Launch({GALLERY_PROGRAM, "--events", "--panel-dir", fDir.string()});
        ASSERT_TRUE(fGallery);
        ASSERT_TRUE(fGallery->WaitForLine("ready")) << "the gallery never printed its layout";
        fLayout.Add(fGallery->Lines());
        ASSERT_TRUE(wait_viewable(*fSession, "Controls Gallery", &fWindow));
        ASSERT_TRUE(wait_viewable(*fSession, "Open File", &fPanel));
        // The platform's idea of where the content is matches the server's.
        EXPECT_EQ(fLayout.Numbers("window", "gallery"),
                  (std::vector<double>{double(fWindow.x), double(fWindow.y)}));
        // Drawn: the panel grey shows in the window's corner.
        ASSERT_TRUE(e2e::wait_until([&] {
            e2e::Shot shot = fSession->Screenshot(Name());
            return shot.Valid() &&
                   shot.At(fWindow.x + 2, fWindow.y + fWindow.height - 3) == 0xd8d8d8u;
        })) << "the gallery never drew";
    }

    void TearDown() override {
        if (fGallery) {
            fGallery->Send("quit");
            EXPECT_EQ(fGallery->WaitExit(10000), 0);
        }
        if (!fDir.empty()) {
            std::error_code ignored;
            fs::remove_all(fDir, ignored);
        }
    }

    Box Control(const std::string& name) {
        auto box = fLayout.Find("frame", "gallery " + name, fWindow.x, fWindow.y);
        EXPECT_TRUE(box) << "the gallery printed no frame for " << name;
        return box.value_or(Box{});
    }
    void Click(int x, int y, const char* button = "1") {
        Tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", button});
    }
    void Click(const std::string& control) {
        Box box = Control(control);
        Click(box.CenterX(), box.CenterY());
    }
    void Keys(const std::vector<std::string>& keys) {
        std::vector<std::string> argv = {"xdotool", "key"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        Tool(argv);
    }
    // The next line the gallery prints, which must start with prefix.
    void Expect(const std::string& prefix) {
        auto line = fGallery->WaitForLine([](const std::string&) { return true; });
        ASSERT_TRUE(line) << "nothing printed, wanted " << prefix;
        EXPECT_EQ(line->rfind(prefix, 0), 0u) << *line << ", wanted " << prefix;
    }

    fs::path fDir;
    std::unique_ptr<e2e::Process> fGallery;
    Layout fLayout;
    Geometry fWindow;
    Geometry fPanel;
};

TEST_F(GalleryTest, DraggedSliderReportsEachStepAndOneInvocationArrowKeysStepIt) {
    auto thumb = fLayout.Find("thumb", "rise", fWindow.x, fWindow.y);
    ASSERT_TRUE(thumb);
    int x = thumb->CenterX();
    int y = thumb->CenterY();
    Tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"});
    int last = 54;
    for (int dx : {20, 45, 70}) {
        Tool({"xdotool", "mousemove", std::to_string(x + dx), std::to_string(y)});
        auto line = fGallery->WaitForLine("modified rise ");
        ASSERT_TRUE(line) << "no modification while dragged " << dx << " pixels";
        int value = std::stoi(line->substr(14));
        EXPECT_GT(value, last);
        last = value;
    }
    Tool({"xdotool", "mouseup", "1"});
    Expect("invoked rise " + std::to_string(last));

    // Tab from the focused text field until the slider has the focus; the
    // arrows then step it by its key increment, one invocation a press.
    Click("focused");
    ASSERT_TRUE(WaitForFocus("Controls Gallery"));
    bool focused = false;
    for (int i = 0; i < 8 && !focused; ++i) {
        Keys({"Tab"});
        auto line = fGallery->WaitForLine("focus ");
        ASSERT_TRUE(line);
        focused = *line == "focus rise";
    }
    ASSERT_TRUE(focused) << "Tab never reached the slider";
    Keys({"Right"});
    Expect("invoked rise " + std::to_string(last + 1));
    Keys({"Left", "Left"});
    Expect("invoked rise " + std::to_string(last));
    Expect("invoked rise " + std::to_string(last - 1));
    fSession->Screenshot(Name());
}

TEST_F(GalleryTest, ClicksToggleACheckBoxInvokeAButtonAndPickTheColourUnderThePointer) {
    Click("Off");
    Expect("invoked Off 1");
    Click("Off");
    Expect("invoked Off 0");
    Click("Disabled off");  // nothing: the next line is the button's
    Click("plain");
    Expect("invoked plain ");

    // The cells as the control lays them out; each click must report the
    // colour the screen shows under the pointer.
    BColorControl probe(BPoint(0, 0), B_CELLS_32x8, 5, "probe");
    Box palette = Control("color");
    e2e::Shot before = fSession->Screenshot(Name() + "-palette");
    ASSERT_TRUE(before.Valid());
    for (int32 cell : {32 + 5 * 36, 32 + 5, 100, 10}) {
        BRect frame = probe.CellFrame(cell);
        int x = int(palette.left + (frame.left + frame.right) / 2);
        int y = int(palette.top + (frame.top + frame.bottom) / 2);
        rgb_color want = BColorControl::PaletteColor(cell);
        std::string rgb = std::to_string(want.red) + "," + std::to_string(want.green) + "," +
                          std::to_string(want.blue);
        EXPECT_EQ(before.At(x, y), unsigned(want.red) << 16 | unsigned(want.green) << 8 | want.blue)
            << "cell " << cell << " on the screen";
        Click(x, y);
        auto line = fGallery->WaitForLine("invoked color ");
        ASSERT_TRUE(line);
        EXPECT_NE(line->find(" rgb=" + rgb), std::string::npos) << *line << ", cell " << cell;
    }
    fSession->Screenshot(Name());
}

TEST_F(GalleryTest, TypedTextCommitsOnEnterThoughTheWindowHasADefaultButtonAndOnTab) {
    Click("labelled");
    ASSERT_TRUE(WaitForFocus("Controls Gallery"));  // not the file panel, which opened last
    Keys({"ctrl+a"});
    Tool({"xdotool", "type", "--delay", "20", "typed here"});
    // The window has a default button ("Open"), but Enter in a text field
    // commits the field.
    Keys({"Return"});
    Expect("invoked labelled 0 text=typed here");
    Keys({"End"});
    Tool({"xdotool", "type", "--delay", "20", " too"});
    Keys({"Tab"});
    Expect("focus ");
    Expect("invoked labelled 0 text=typed here too");
    // Unchanged text commits nothing when the focus moves on.
    Keys({"shift+Tab"});
    Expect("focus labelled");
    Keys({"Tab"});
    Expect("focus ");
    fSession->Screenshot(Name());
}

TEST_F(GalleryTest, FilePanelGoesIntoAFolderByDoubleClickAndOpenReportsTheFile) {
    // Rows: "..", "sub", "a.txt".
    auto sub = fLayout.Find("row", "1", fPanel.x, fPanel.y);
    auto third = fLayout.Find("row", "2", fPanel.x, fPanel.y);
    auto open = fLayout.Find("frame", "panel OpenButton", fPanel.x, fPanel.y);
    ASSERT_TRUE(sub && third && open);
    Tool({"xdotool", "mousemove", num(sub->left + 30), num(sub->CenterY()), "click", "--repeat",
          "2", "--delay", "80", "1"});
    // Inside "sub" ("..", "chosen.txt") the third row is empty list.
    Box emptyRow{third->left + 2, third->top, third->right - 2, third->bottom};
    int all = int(emptyRow.right - emptyRow.left + 1) * int(emptyRow.bottom - emptyRow.top + 1);
    EXPECT_TRUE(e2e::wait_until([&] {
        e2e::Shot shot = fSession->Screenshot(Name() + "-inside");
        return shot.Valid() && count_color(shot, emptyRow, 0xffffff, 0) == all;
    })) << "the panel did not go into the folder";
    Click(int(sub->left + 30), sub->CenterY());
    Click(open->CenterX(), open->CenterY());
    Expect("refs " + (fDir / "sub" / "chosen.txt").string());
    EXPECT_TRUE(wait_gone(*fSession, "Open File")) << "the panel stayed after Open";
    fSession->Screenshot(Name());
}

TEST_F(GalleryTest, EscapeCancelsTheFilePanel) {
    auto file = fLayout.Find("row", "2", fPanel.x, fPanel.y);
    ASSERT_TRUE(file);
    Click(int(file->left + 30), file->CenterY());
    ASSERT_TRUE(WaitForFocus("Open File"));
    Keys({"Escape"});
    EXPECT_TRUE(wait_gone(*fSession, "Open File")) << "the panel stayed after Escape";
    fSession->Screenshot(Name());
}

}  // namespace
}  // namespace e2e_prefs
