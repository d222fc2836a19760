// The meter's preferences as a user meets them: vuplay with the demo signal
// and the preferences window open on a real X server with openbox, worked
// with the real pointer and keyboard. Where the controls are comes from
// prefs_layout, which builds the same window on the headless screen; what
// changed is read from screenshots and, after vuplay has quit, from the
// settings file through vutool.
#include <signal.h>

#include <filesystem>
#include <sstream>

#include "interface/ColorControl.h"
#include "tests/e2e/E2eTest.h"
#include "tests/e2e_prefs/Layout.h"

namespace e2e_prefs {
namespace {

namespace fs = std::filesystem;
using e2e::Geometry;
using e2e::Shot;

constexpr const char* kSettingsName = "vis_VU Meter Preferences";
constexpr unsigned kPanelGrey = 0xd8d8d8;
constexpr int kGainTarget = 50;  // the slider's value for a gain of 5.00
constexpr int kMeterAt = 550;    // where the test drags the meter, clear of the other windows

std::string num(double value) {
    return std::to_string(int(value));
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class PrefsTest : public e2e::E2eTest {
protected:
    void SetUp() override {
        StartSession(true);
        if (IsSkipped()) {
            return;
        }
        char scratch[] = "/tmp/vu-prefs-XXXXXX";
        ASSERT_TRUE(mkdtemp(scratch));
        fDir = scratch;
        fs::create_directories(fDir / "settings");
        e2e::RunResult layout =
            e2e::run({PREFS_LAYOUT_PROGRAM, "--settings", (fDir / "layout-settings").string(),
                      "--at", "Gain Slider", std::to_string(kGainTarget)});
        ASSERT_EQ(layout.status, 0) << "prefs_layout failed";
        fLayout.Add(lines_of(layout.out));

        fPlayer = fSession->Launch({VUPLAY_PROGRAM, "--demo", "--no-audio", "--prefs",
                                    "--settings-dir", (fDir / "settings").string()});
        ASSERT_TRUE(fPlayer);
        ASSERT_TRUE(wait_viewable(*fSession, "METER", &fMeter)) << "no meter window";
        ASSERT_TRUE(wait_viewable(*fSession, "Meter Preferences", &fPrefs))
            << "--prefs opened no \"Meter Preferences\" window";
        ASSERT_TRUE(e2e::wait_until([&] {
            Shot shot = fSession->Screenshot(Name());
            return shot.Valid() &&
                   shot.At(fPrefs.x + 2, fPrefs.y + fPrefs.height - 3) == kPanelGrey;
        })) << "the preferences window never drew";
        // The preferences window opens over the meter: drag the meter by its
        // uncovered corner to where both show whole.
        ASSERT_TRUE(
            Drag("METER", fMeter.x + 10, fMeter.y + 10, kMeterAt - fMeter.x, kMeterAt - fMeter.y));
        ASSERT_TRUE(WaitForGeometry("METER", kMeterAt, kMeterAt, 300, 100));
        fMeter = *fSession->WindowGeometry("METER");
    }

    void TearDown() override {
        fPlayer.reset();
        if (!fDir.empty()) {
            std::error_code ignored;
            fs::remove_all(fDir, ignored);
        }
    }

    Box Control(const std::string& kind, const std::string& name) {
        auto box = fLayout.Find(kind, name, fPrefs.x, fPrefs.y);
        EXPECT_TRUE(box) << "prefs_layout printed no " << kind << " " << name;
        return box.value_or(Box{});
    }
    void Click(int x, int y, const char* button = "1") {
        Tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", button});
    }
    void Click(const Box& box) { Click(box.CenterX(), box.CenterY()); }
    void Keys(const std::vector<std::string>& keys) {
        std::vector<std::string> argv = {"xdotool", "key"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        Tool(argv);
    }
    void Type(const std::string& text) { Tool({"xdotool", "type", "--delay", "10", text}); }

    // Clicks the "Appearance" tab and waits until its first file field shows.
    // Clicks the "Appearance" tab and waits until the tab and its first file
    // field look different from before.
    void ShowAppearance(const std::string& shot) {
        Box tab = Control("tab", "1");
        Box field = Control("frame", "BackFileEntry");
        Shot before = fSession->Screenshot(shot);
        Click(tab);
        EXPECT_TRUE(e2e::wait_until([&] {
            Shot now = fSession->Screenshot(shot);
            return now.Valid() && count_changed(before, now, tab) > 20 &&
                   count_changed(before, now, field) > 20;
        })) << "the Appearance tab did not show";
    }

    // A plain image in the scratch folder, size "WxH", colour as ImageMagick
    // reads it.
    fs::path MakeImage(const std::string& leaf, const std::string& size,
                       const std::string& colour) {
        fs::path path = fDir / leaf;
        EXPECT_EQ(
            e2e::run({"/usr/bin/convert", "-size", size, "xc:" + colour, path.string()}).status, 0);
        return path;
    }

    // On the Appearance tab: the built-in background off, and the path typed
    // over the background's file name (not committed).
    void TypeBackground(const fs::path& path) {
        ShowAppearance(Name() + "-appearance");
        Click(Control("frame", "DefaultBackBox"));
        Click(Control("frame", "BackFileEntry"));
        // The meter had the focus from its drag: keys go to this window once
        // openbox has given it the focus for the clicks.
        ASSERT_TRUE(WaitForFocus("Meter Preferences"));
        Keys({"ctrl+a"});
        Type(path.string());
    }

    Box MeterBox() const {
        return Box{double(fMeter.x), double(fMeter.y), double(fMeter.x + fMeter.width - 1),
                   double(fMeter.y + fMeter.height - 1)};
    }

    // vuplay quits on its own (status 0) and vutool reads the file it saved.
    std::string SavedSettings() {
        EXPECT_EQ(fPlayer->WaitExit(15000), 0) << "vuplay did not quit cleanly";
        e2e::RunResult settings =
            e2e::run({VUTOOL_PROGRAM, "settings", (fDir / "settings" / kSettingsName).string()});
        EXPECT_EQ(settings.status, 0);
        return settings.out;
    }

    fs::path fDir;
    Layout fLayout;
    std::unique_ptr<e2e::Process> fPlayer;
    Geometry fMeter;
    Geometry fPrefs;
};

TEST_F(PrefsTest, BothTabsShowAndTheDraggedGainIsSavedWhenTheMeterMenuCloses) {
    fSession->Screenshot(Name() + "-performance");

    Box thumb = Control("thumb", "Gain Slider");
    // "at Gain Slider VALUE X Y"
    std::vector<double> at = fLayout.Numbers("at", "Gain Slider");
    ASSERT_EQ(at, (std::vector<double>{double(kGainTarget), at.size() == 3 ? at[1] : 0,
                                       at.size() == 3 ? at[2] : 0}));
    std::vector<double> target = {at[1], at[2]};
    Box frame = Control("frame", "Gain Slider");
    Box label{frame.left, frame.top, frame.right, thumb.top - 4};
    Shot before = fSession->Screenshot(Name() + "-before");
    Tool({"xdotool", "mousemove", num(thumb.CenterX()), num(thumb.CenterY()), "mousedown", "1"});
    Tool({"xdotool", "mousemove", num((thumb.CenterX() + fPrefs.x + target[0]) / 2),
          num(thumb.CenterY())});
    Tool({"xdotool", "mousemove", num(fPrefs.x + target[0]), num(thumb.CenterY())});
    Tool({"xdotool", "mouseup", "1"});
    EXPECT_TRUE(e2e::wait_until([&] {
        Shot now = fSession->Screenshot(Name() + "-gain");
        return now.Valid() && count_changed(before, now, label) > 20;
    })) << "the Gain label did not change";

    ShowAppearance(Name() + "-appearance");

    // Right click on the meter, then "Close", the lower of its two items.
    Click(fMeter.x + 150, fMeter.y + 50, "3");
    Geometry menu;
    ASSERT_TRUE(wait_viewable(*fSession, "VUMenu", &menu)) << "no pop-up menu";
    Box menuBox{double(menu.x), double(menu.y), double(menu.x + menu.width - 1),
                double(menu.y + menu.height - 1)};
    EXPECT_TRUE(e2e::wait_until([&] {
        Shot now = fSession->Screenshot(Name() + "-menu");
        return now.Valid() && count_color(now, menuBox, 0x000000, 0) < menu.width * menu.height / 4;
    })) << "the menu never drew";
    Click(menu.x + menu.width / 2, menu.y + menu.height * 3 / 4);
    std::string saved = SavedSettings();
    EXPECT_NE(saved.find("\ngain 5\n"), std::string::npos) << saved;
}

TEST_F(PrefsTest, ARedCellOfTheNeedleColourWindowMakesTheNeedlesRedAndEscapeClosesIt) {
    ShowAppearance(Name() + "-appearance");
    Click(Control("frame", "ColorSelectButton"));
    Geometry colors;
    ASSERT_TRUE(wait_viewable(*fSession, "Needle Color", &colors)) << "no needle colour window";
    // The window holds only the picker, at its corner.
    BColorControl probe(BPoint(0, 0), B_CELLS_32x8, 5, "probe");
    int32 red = 32 + 5 * 36;
    ASSERT_EQ(BColorControl::PaletteColor(red), make_color(255, 0, 0));
    BRect cell = probe.CellFrame(red);
    Shot before = fSession->Screenshot(Name() + "-before");
    int redBefore = count_color(before, MeterBox(), 0xff0000, 40);
    Click(colors.x + int(cell.left + cell.right) / 2, colors.y + int(cell.top + cell.bottom) / 2);
    int redAfter = 0;
    EXPECT_TRUE(e2e::wait_until([&] {
        Shot now = fSession->Screenshot(Name());
        redAfter = count_color(now, MeterBox(), 0xff0000, 40);
        return now.Valid() && redAfter > redBefore + 20;
    })) << redBefore
        << " red pixels in the meter before, " << redAfter << " after";
    // Escape closes the colour window.
    ASSERT_TRUE(WaitForFocus("Needle Color"));
    Keys({"Escape"});
    EXPECT_TRUE(wait_gone(*fSession, "Needle Color")) << "Escape left the colour window open";

    kill(fPlayer->Pid(), SIGTERM);
    std::string saved = SavedSettings();
    EXPECT_NE(saved.find("\nneedle_red 255\nneedle_green 0\nneedle_blue 0"), std::string::npos)
        << saved;
}

// The first day's surprise: a path typed, never committed, and the window
// closed from its title bar. Closing takes the path as leaving the field would.
TEST_F(PrefsTest, APathTypedWithoutEnterIsTakenWhenTheWindowIsClosed) {
    fs::path typed = MakeImage("typed 300.png", "300x100", "rgb(200,40,40)");
    TypeBackground(typed);
    Tool({"wmctrl", "-c", "Meter Preferences"});
    EXPECT_TRUE(wait_gone(*fSession, "Meter Preferences")) << "the window did not close";
    kill(fPlayer->Pid(), SIGTERM);
    std::string saved = SavedSettings();
    EXPECT_NE(saved.find("\nback_entry " + typed.string() + "\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\ndefault_back 0\n"), std::string::npos) << saved;
}

TEST_F(PrefsTest, ATypedBackgroundShowsAtOnceAndAWrongWidthRaisesTheAlert) {
    const unsigned green = 0x1ea05a;
    fs::path good = MakeImage("back 300.png", "300x100", "rgb(30,160,90)");
    fs::path wide = MakeImage("back 301.png", "301x100", "rgb(30,160,90)");
    TypeBackground(good);
    Keys({"Return"});
    // The meter reloads the image on its next pulse; how soon is a matter for
    // a benchmark, not this test: it only waits for the new background.
    int shown = 0;
    EXPECT_TRUE(e2e::wait_until(
        [&] {
            Shot now = fSession->Screenshot(Name());
            shown = count_color(now, MeterBox(), green, 6);
            return now.Valid() && shown > 300 * 100 / 4;
        },
        10000))
        << "the background never showed (" << shown << " pixels of it)";

    Keys({"ctrl+a"});
    Type(wide.string());
    Keys({"Return"});
    Geometry alert;
    ASSERT_TRUE(wait_viewable(*fSession, "ERR", &alert)) << "no alert for a 301-pixel background";
    ASSERT_TRUE(e2e::wait_until([&] {
        Shot now = fSession->Screenshot(Name() + "-alert");
        return now.Valid() && now.At(alert.x + 2, alert.y + alert.height - 3) != 0;
    }));
    ASSERT_TRUE(WaitForFocus("ERR"));
    Keys({"Return"});
    EXPECT_TRUE(wait_gone(*fSession, "ERR")) << "Enter did not answer the alert";
}

// The meter reloads a typed background on its pulse and waits in the alert
// with its window locked: SIGTERM still ends vuplay, and what was typed in
// this run is saved.
TEST_F(PrefsTest, SigtermEndsVuplayWhileTheMetersAlertIsOpenAndSavesTheTypedBackground) {
    fs::path wide = MakeImage("back 301.png", "301x100", "rgb(30,160,90)");
    TypeBackground(wide);
    Keys({"Return"});
    Geometry alert;
    ASSERT_TRUE(wait_viewable(*fSession, "ERR", &alert)) << "no alert for a 301-pixel background";
    kill(fPlayer->Pid(), SIGTERM);
    std::string saved = SavedSettings();
    EXPECT_NE(saved.find("\ndefault_back 0\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nback_entry " + wide.string() + "\n"), std::string::npos) << saved;
}

}  // namespace
}  // namespace e2e_prefs
