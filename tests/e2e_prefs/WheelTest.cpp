// The mouse wheel on a real X server: xdotool's button 5 and 4 (one notch
// down and up) over the gallery's file panel, which lists a folder of 60
// files. Each notch must move the rows drawn by three, and never act as a
// click: a press would select the row under the pointer, and the rows drawn
// would no longer match.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/e2e/E2eTest.h"
#include "tests/e2e_prefs/Layout.h"

namespace e2e_prefs {
namespace {

namespace fs = std::filesystem;

class WheelTest : public e2e::E2eTest {
protected:
    void SetUp() override {
        StartSession(true);
        if (IsSkipped()) {
            return;
        }
        char scratch[] = "/tmp/vu-wheel-XXXXXX";
        ASSERT_TRUE(mkdtemp(scratch));
        fDir = scratch;
        for (int i = 0; i < 60; ++i) {
            char name[32];
            snprintf(name, sizeof name, "file%02d.txt", i);
            std::ofstream(fDir / name) << "x\n";
        }
        fGallery = fSession->Launch({GALLERY_PROGRAM, "--events", "--panel-dir", fDir.string()});
        ASSERT_TRUE(fGallery);
        ASSERT_TRUE(fGallery->WaitForLine("ready")) << "the gallery never printed its layout";
        fLayout.Add(fGallery->Lines());
        e2e::Geometry panel;
        ASSERT_TRUE(wait_viewable(*fSession, "Open File", &panel));
        auto first = fLayout.Find("row", "0", panel.x, panel.y);
        auto second = fLayout.Find("row", "1", panel.x, panel.y);
        ASSERT_TRUE(first && second);
        fRow = *first;
        fRowHeight = second->top - first->top;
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

    // The pixels of rows [first, first + count) as the shot shows them.
    std::vector<unsigned> Rows(const e2e::Shot& shot, int first, int count) {
        std::vector<unsigned> pixels;
        int top = int(fRow.top + first * fRowHeight);
        for (int y = top; y < top + int(count * fRowHeight); ++y) {
            for (int x = int(fRow.left); x <= int(fRow.right); ++x) {
                pixels.push_back(shot.At(x, y));
            }
        }
        return pixels;
    }
    bool Blank(const std::vector<unsigned>& pixels) {
        return std::count(pixels.begin(), pixels.end(), pixels.front()) == std::ssize(pixels);
    }
    void Wheel(const char* button) {
        Tool({"xdotool", "mousemove", std::to_string(fRow.CenterX()),
              std::to_string(int(fRow.CenterY() + fRowHeight)), "click", button});
    }

    fs::path fDir;
    std::unique_ptr<e2e::Process> fGallery;
    Layout fLayout;
    Box fRow;  // the first row on the screen
    double fRowHeight = 0;
};

TEST_F(WheelTest, ANotchDownOverTheFileListScrollsItThreeRowsAndANotchUpBack) {
    e2e::Shot before;
    ASSERT_TRUE(e2e::wait_until([&] {
        before = fSession->Screenshot(Name() + "-before");
        return before.Valid() && !Blank(Rows(before, 3, 3));
    })) << "the list never drew";
    std::vector<unsigned> top = Rows(before, 0, 3);
    std::vector<unsigned> fourthOn = Rows(before, 3, 3);

    Wheel("5");
    EXPECT_TRUE(e2e::wait_until([&] {
        e2e::Shot shot = fSession->Screenshot(Name() + "-down");
        return shot.Valid() && Rows(shot, 0, 3) == fourthOn;
    })) << "the rows from the fourth on are not drawn at the top (see -down.png)";
    Wheel("4");
    EXPECT_TRUE(e2e::wait_until([&] {
        e2e::Shot shot = fSession->Screenshot(Name() + "-up");
        return shot.Valid() && Rows(shot, 0, 3) == top;
    })) << "a notch up did not bring the first rows back (see -up.png)";
}

}  // namespace
}  // namespace e2e_prefs
