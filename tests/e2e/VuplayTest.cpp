// vuplay with the meter on a real X server under openbox, used as a user
// would: the borderless meter at its saved place, needles moving, dragged
// by the mouse, closed from its menu or by SIGTERM (also while its alert
// waits at start-up), and the position it was left at saved for the next
// start; a place saved off the screen opens on it.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "prefs/SettingsCodec.h"
#include "tests/e2e/E2eTest.h"
#include "tests/e2e/support/SavedPlace.h"

namespace e2e {
namespace {

constexpr const char* kSettingsName = "vis_VU Meter Preferences";

class FileSink : public SettingsSink {
public:
    explicit FileSink(const std::string& path) : fOut(path, std::ios::binary) {}
    ssize_t Write(const void* buffer, size_t size) override {
        fOut.write(static_cast<const char*>(buffer), std::streamsize(size));
        return fOut ? ssize_t(size) : -1;
    }

private:
    std::ofstream fOut;
};

class VuplayTest : public E2eTest {
protected:
    void SetUp() override {
        StartSession(true);
        if (IsSkipped()) {
            return;
        }
        char scratch[] = "/tmp/vu-e2e-settings-XXXXXX";
        ASSERT_TRUE(mkdtemp(scratch));
        fDir = scratch;
    }
    void TearDown() override {
        if (!fDir.empty()) {
            std::filesystem::remove_all(fDir);
        }
    }

    std::unique_ptr<Process> StartVuplay() {
        auto vuplay =
            fSession->Launch({VUPLAY_PROGRAM, "--demo", "--no-audio", "--settings-dir", fDir});
        EXPECT_TRUE(vuplay) << "cannot start " << VUPLAY_PROGRAM;
        return vuplay;
    }
    // With more options and variables.
    std::unique_ptr<Process> StartVuplay(const std::vector<std::string>& options,
                                         const Environment& env) {
        std::vector<std::string> argv = {VUPLAY_PROGRAM, "--demo", "--no-audio", "--settings-dir",
                                         fDir};
        argv.insert(argv.end(), options.begin(), options.end());
        auto vuplay = fSession->Launch(argv, env);
        EXPECT_TRUE(vuplay) << "cannot start " << VUPLAY_PROGRAM;
        return vuplay;
    }
    // The same with its stderr kept in the file.
    std::unique_ptr<Process> StartVuplay(const std::string& stderrFile) {
        auto vuplay =
            fSession->Launch({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$VU_ERR\"", VUPLAY_PROGRAM,
                              "--demo", "--no-audio", "--settings-dir", fDir},
                             {{"VU_ERR", stderrFile}});
        EXPECT_TRUE(vuplay) << "cannot start " << VUPLAY_PROGRAM;
        return vuplay;
    }
    // A settings file that makes the meter start with a background one
    // pixel too wide, which it says in an alert as it starts.
    SettingsRecord WriteTooWideBackground() {
        const std::string wide = fDir + "/wide.png";
        EXPECT_EQ(run({"/usr/bin/convert", "-size", "301x100", "xc:rgb(30,160,90)", wide}).status,
                  0);
        SettingsRecord record;
        record.default_back = false;
        record.back_path = wide;
        FileSink sink(fDir + "/" + kSettingsName);
        WriteSettings(sink, record);
        return record;
    }
    ino_t SettingsInode() {
        struct stat st {};
        return stat((fDir + "/" + kSettingsName).c_str(), &st) == 0 ? st.st_ino : 0;
    }
    std::string SettingsBytes() {
        std::ifstream in(fDir + "/" + kSettingsName, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The saved position as vutool reads the settings file.
    std::string SavedPosition() { return saved_place(VUTOOL_PROGRAM, fDir + "/" + kSettingsName); }

    // Waits until the meter at (x, y) shows its dials (white faces), so that
    // it is drawn and takes input.
    bool WaitForDials(int x, int y) {
        return wait_until([&] {
            Shot shot = fSession->Screenshot(Name() + "-dials");
            return shot.Valid() && shot.At(x + 30, y + 65) == 0xffffff &&
                   shot.At(x + 280, y + 65) == 0xffffff;
        });
    }

    std::string fDir;
};

// Pixels that differ between two screenshots inside a rectangle.
int changed_pixels(const Shot& a, const Shot& b, int left, int top, int width, int height) {
    return count_mismatches(a, left, top, width, height,
                            [&](int x, int y) { return b.At(left + x, top + y); });
}

TEST_F(VuplayTest, TheMeterRunsMovesClosesFromItsMenuAndComesBackWhereItWasLeft) {
    auto vuplay = StartVuplay();
    ASSERT_TRUE(vuplay);
    ASSERT_TRUE(WaitForGeometry("METER", 50, 50, 300, 100));
    // Borderless: openbox adds no frame around it.
    // (openbox sets the extents once it manages the window).
    EXPECT_TRUE(wait_until([&] {
        return Property("METER", "_NET_FRAME_EXTENTS").find("= 0, 0, 0, 0") != std::string::npos;
    })) << Property("METER", "_NET_FRAME_EXTENTS");
    // Told apart by docks, which match its class to the desktop entry's
    // StartupWMClass.
    std::ifstream entry(VU_SOURCE_DIR "/data/vu-meter.desktop");
    const std::string entryText(std::istreambuf_iterator<char>(entry), {});
    EXPECT_NE(entryText.find("\nStartupWMClass=VU-Meter\n"), std::string::npos) << entryText;
    EXPECT_NE(Property("METER", "WM_CLASS").find("= \"vu-meter\", \"VU-Meter\""), std::string::npos)
        << Property("METER", "WM_CLASS");
    RunResult frame = Tool({"xwininfo", "-frame", "-name", "METER"});
    EXPECT_NE(frame.out.find("Width: 300"), std::string::npos);
    EXPECT_NE(frame.out.find("Height: 100"), std::string::npos);

    // The needles move: both dials change between two screenshots.
    Shot first = fSession->Screenshot("meter-xvfb");
    ASSERT_TRUE(first.Valid());
    Shot later;
    EXPECT_TRUE(wait_until([&] {
        later = fSession->Screenshot("meter-xvfb-later");
        return later.Valid() && changed_pixels(first, later, 58, 57, 138, 77) > 20 &&
               changed_pixels(first, later, 208, 57, 136, 77) > 20;
    })) << "the needles stand still (see meter-xvfb.png, meter-xvfb-later.png)";

    // A drag by (+10, -5) moves it exactly that far.
    ASSERT_TRUE(WaitForDials(50, 50));
    Drag("METER", 200, 140, 10, -5);
    ASSERT_TRUE(WaitForGeometry("METER", 60, 45, 300, 100));

    // Right click: the menu opens at the pointer; "Close", its second item,
    // ends vuplay.
    Tool({"xdotool", "mousemove", "150", "100", "click", "3"});
    std::optional<Geometry> menu;
    ASSERT_TRUE(wait_until([&] {
        menu = fSession->WindowGeometry("VUMenu");
        return menu && menu->x == 150 && menu->y == 100;
    })) << "no menu at the pointer";
    Shot withMenu;
    wait_until([&] {
        withMenu = fSession->Screenshot("meter-menu-xvfb");
        return withMenu.Valid() && withMenu.At(menu->x + 5, menu->y + 5) != 0;
    });
    Tool({"xdotool", "mousemove", std::to_string(menu->x + 20),
          std::to_string(menu->y + menu->height * 3 / 4), "click", "1"});
    EXPECT_EQ(vuplay->WaitExit(15000), 0);
    EXPECT_EQ(SavedPosition(), "60,45");

    // The next start opens the meter where it was left.
    vuplay = StartVuplay();
    ASSERT_TRUE(vuplay);
    EXPECT_TRUE(WaitForGeometry("METER", 60, 45, 300, 100));
}

// The preferences window is the meter's dialog: kept with it, and floating
// where a window manager tiles (sway would fill the screen with it).
TEST_F(VuplayTest, ThePreferencesAreADialogOfTheMeter) {
    auto vuplay = StartVuplay({"--prefs"}, {});
    ASSERT_TRUE(vuplay);
    ASSERT_TRUE(wait_until([&] {
        auto prefs = fSession->WindowGeometry("Meter Preferences");
        return prefs && prefs->viewable;
    })) << "no preferences window";
    const std::string meter = WindowId("METER");
    ASSERT_FALSE(meter.empty());
    EXPECT_NE(
        Property("Meter Preferences", "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG"),
        std::string::npos);
    EXPECT_NE(Property("Meter Preferences", "WM_TRANSIENT_FOR").find("window id # " + meter),
              std::string::npos)
        << Property("Meter Preferences", "WM_TRANSIENT_FOR") << " (the meter is " << meter << ")";
    EXPECT_NE(Property("METER", "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_NORMAL"),
              std::string::npos);
}

TEST_F(VuplayTest, SigtermEndsVuplayCleanlyAndSavesThePosition) {
    auto vuplay = StartVuplay();
    ASSERT_TRUE(vuplay);
    ASSERT_TRUE(WaitForGeometry("METER", 50, 50, 300, 100));
    ASSERT_TRUE(WaitForDials(50, 50));
    Drag("METER", 100, 100, 30, 20);
    ASSERT_TRUE(WaitForGeometry("METER", 80, 70, 300, 100));
    kill(vuplay->Pid(), SIGTERM);
    EXPECT_EQ(vuplay->WaitExit(15000), 0);
    EXPECT_EQ(SavedPosition(), "80,70");
}

// The shared-memory segments the meter's window presents through are the
// machine's, not the process's: a vuplay killed outright must leave none of
// them behind once the X server has let go of them.
TEST_F(VuplayTest, AKilledVuplayLeavesNoSharedMemoryBehind) {
    auto vuplay = StartVuplay();
    ASSERT_TRUE(vuplay);
    ASSERT_TRUE(WaitForGeometry("METER", 50, 50, 300, 100));
    ASSERT_TRUE(WaitForDials(50, 50));
    const pid_t pid = vuplay->Pid();
    // /proc/sysvipc/shm: key shmid perms size cpid lpid nattch ...
    const auto segments_made_by_vuplay = [pid] {
        std::ifstream table("/proc/sysvipc/shm");
        std::string line;
        std::getline(table, line);
        int count = 0;
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            long long key, id, perms, size, creator;
            if (fields >> key >> id >> perms >> size >> creator && creator == pid) {
                ++count;
            }
        }
        return count;
    };
    if (segments_made_by_vuplay() == 0) {
        kill(pid, SIGTERM);
        vuplay->WaitExit(15000);
        GTEST_SKIP() << "the X server's shared memory is not in use here";
    }
    kill(pid, SIGKILL);
    EXPECT_EQ(vuplay->WaitExit(15000), 128 + SIGKILL);
    EXPECT_TRUE(wait_until([&] { return segments_made_by_vuplay() == 0; }))
        << segments_made_by_vuplay() << " segments left";
}

TEST_F(VuplayTest, APositionFromTheSettingsFileIsHonoured) {
    SettingsRecord record;
    record.window_left = 200;
    record.window_top = 300;
    {
        FileSink sink(fDir + "/" + kSettingsName);
        WriteSettings(sink, record);
    }
    auto vuplay = StartVuplay();
    ASSERT_TRUE(vuplay);
    EXPECT_TRUE(WaitForGeometry("METER", 200, 300, 300, 100));
}

// Saved places off the screen (a monitor since unplugged): the meter and the
// preferences window open on the screen, and the file keeps the saved places.
TEST_F(VuplayTest, SavedPlacesOffTheScreenOpenOnItAndStaySaved) {
    const std::string settings = fDir + "/" + kSettingsName;
    SettingsRecord record;
    record.window_left = 3000;
    record.window_top = 2000;
    record.prefs_left = -900;
    record.prefs_top = 4000;
    {
        FileSink sink(settings);
        WriteSettings(sink, record);
    }

    auto vuplay = fSession->Launch(
        {VUPLAY_PROGRAM, "--demo", "--no-audio", "--prefs", "--settings-dir", fDir});
    ASSERT_TRUE(vuplay);
    EXPECT_TRUE(WaitForGeometry("METER", 980, 924, 300, 100));
    // The window exists (at the saved place, at its first size) before it is
    // shown: where it opens is where it is once it is mapped.
    std::optional<Geometry> prefs;
    EXPECT_TRUE(wait_until([&] {
        prefs = fSession->WindowGeometry("Meter Preferences");
        return prefs && prefs->viewable;
    })) << "no preferences window shown";
    if (prefs && prefs->viewable) {
        EXPECT_EQ(prefs->x, 5) << "its border on the screen's left edge";
        EXPECT_EQ(prefs->y + prefs->height + 5, 1024) << "its border on the screen's bottom edge";
    }
    fSession->Screenshot(Name());

    kill(vuplay->Pid(), SIGTERM);
    EXPECT_EQ(vuplay->WaitExit(15000), 0);
    RunResult shown = run({VUTOOL_PROGRAM, "settings", settings});
    for (const char* line : {"\nwindow_left 3000\n", "\nwindow_top 2000\n", "\nprefs_left -900\n",
                             "\nprefs_top 4000\n"}) {
        EXPECT_NE(("\n" + shown.out).find(line), std::string::npos) << line << shown.out;
    }
}

// A background one pixel too wide: the meter's alert says so as it starts,
// holding up the add-on's Init. Ctrl+C still ends vuplay, which saves.
TEST_F(VuplayTest, CtrlCEndsVuplayWhileTheStartUpAlertWaitsAndTheSettingsAreSaved) {
    const SettingsRecord record = WriteTooWideBackground();
    const ino_t before = SettingsInode();
    auto vuplay = StartVuplay();
    ASSERT_TRUE(vuplay);
    ASSERT_TRUE(wait_until([&] { return fSession->WindowGeometry("ERR").has_value(); }))
        << "no alert for a 301-pixel background";
    kill(vuplay->Pid(), SIGINT);
    EXPECT_EQ(vuplay->WaitExit(15000), 0);
    EXPECT_NE(SettingsInode(), before) << "the settings were not saved";
    EXPECT_EQ(SettingsBytes(), EncodeSettings(record));
}

// The X server dies under vuplay, while the meter plays (moved first, so the
// saved position shows the save) and while its start-up alert waits.
TEST_F(VuplayTest, WhenTheXServerGoesAwayVuplaySaysSoSavesAndExitsOne) {
    for (bool alert : {false, true}) {
        SCOPED_TRACE(alert ? "start-up alert open" : "playing");
        if (alert) {
            StartSession(true);  // the first case killed its server
            ASSERT_FALSE(IsSkipped());
        }
        std::filesystem::remove(fDir + "/" + kSettingsName);
        SettingsRecord record;
        if (alert) {
            record = WriteTooWideBackground();
        }
        const ino_t before = SettingsInode();
        const std::string err = fDir + "/stderr";
        auto vuplay = StartVuplay(err);
        ASSERT_TRUE(vuplay);
        if (alert) {
            ASSERT_TRUE(wait_until([&] { return fSession->WindowGeometry("ERR").has_value(); }))
                << "no alert for a 301-pixel background";
        } else {
            ASSERT_TRUE(WaitForGeometry("METER", 50, 50, 300, 100));
            ASSERT_TRUE(WaitForDials(50, 50));
            Drag("METER", 100, 100, 30, 20);
            ASSERT_TRUE(WaitForGeometry("METER", 80, 70, 300, 100));
            record.window_left = 80;
            record.window_top = 70;
        }
        fSession->KillServer();
        EXPECT_EQ(vuplay->WaitExit(15000), 1);
        std::ifstream in(err);
        const std::string said(std::istreambuf_iterator<char>(in), {});
        EXPECT_NE(said.find("platform: the X server went away\n"), std::string::npos) << said;
        EXPECT_NE(SettingsInode(), before) << "the settings were not saved";
        EXPECT_EQ(SettingsBytes(), EncodeSettings(record));
    }
}

}  // namespace
// A screen of twice the usual density (its X resources put Xft.dpi at 192)
// shows the meter twice as large, smoothly scaled; GDK_SCALE and --scale
// overrule it. A drag on the big picture moves the meter as far as the
// pointer went, and the place saved is its top-left corner.
TEST_F(VuplayTest, ADenseScreenShowsTheMeterTwiceAsLargeUnlessToldOtherwise) {
    Tool({"xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
          "Xft.antialias:\t1\nXft.dpi:\t192\n"});
    auto vuplay = StartVuplay({}, {});
    ASSERT_TRUE(vuplay);
    ASSERT_TRUE(WaitForGeometry("METER", 50, 50, 600, 200));
    ASSERT_TRUE(wait_until([&] {
        Shot shot = fSession->Screenshot(Name() + "-scaled");
        return shot.Valid() && shot.At(50 + 60, 50 + 130) == 0xffffff &&
               shot.At(50 + 560, 50 + 130) == 0xffffff;
    })) << "no dials on the big picture";
    Drag("METER", 500, 200, 10, -5);  // on the right half, which only the big picture has
    ASSERT_TRUE(WaitForGeometry("METER", 60, 45, 600, 200));
    kill(vuplay->Pid(), SIGTERM);
    EXPECT_EQ(vuplay->WaitExit(15000), 0);
    EXPECT_EQ(SavedPosition(), "60,45");

    struct Case {
        std::vector<std::string> options;
        Environment env;
        int width;
    };
    const Case cases[] = {
        {{"--scale", "1"}, {}, 300},
        {{}, {{"GDK_SCALE", "1"}}, 300},
        {{}, {{"GDK_SCALE", "3"}}, 900},
        {{"--scale", "4"}, {{"GDK_SCALE", "1"}}, 1200},
    };
    for (const Case& c : cases) {
        auto run = StartVuplay(c.options, c.env);
        ASSERT_TRUE(run);
        EXPECT_TRUE(WaitForGeometry("METER", 60, 45, c.width, c.width / 3))
            << (c.options.empty() ? "GDK_SCALE " + c.env.front().second : c.options.back());
        kill(run->Pid(), SIGTERM);
        EXPECT_EQ(run->WaitExit(15000), 0);
    }
}

}  // namespace e2e

namespace e2e {
namespace {

// At a scale in quarters the preferences window is that many times its size
// at 1 on the screen, as the meter is: laid out at 1.5 it used to keep its
// size at 1 and show only the top-left part of its controls.
TEST_F(VuplayTest, ThePreferencesWindowIsAsManyTimesLargerAsTheScaleSays) {
    auto size_at = [&](const std::string& scale) -> std::optional<Geometry> {
        auto vuplay = StartVuplay({"--scale", scale, "--prefs"}, {});
        if (!vuplay) {
            return std::nullopt;
        }
        std::optional<Geometry> shown;
        // Settled: laid out, its size as the layout left it.
        wait_until([&] {
            auto now = fSession->WindowGeometry("Meter Preferences");
            const bool same = now && now->viewable && shown && now->width == shown->width &&
                              now->height == shown->height;
            shown = now;
            return same && shown->width > 100;
        });
        kill(vuplay->Pid(), SIGTERM);
        EXPECT_EQ(vuplay->WaitExit(15000), 0);
        return shown;
    };
    const std::optional<Geometry> one = size_at("1");
    ASSERT_TRUE(one && one->viewable);
    for (const float scale : {1.25f, 1.5f, 2.0f}) {
        std::ostringstream name;
        name << scale;
        const std::optional<Geometry> scaled = size_at(name.str());
        ASSERT_TRUE(scaled) << name.str();
        EXPECT_EQ(scaled->width, int(float(one->width) * scale + 0.5f)) << name.str();
        EXPECT_EQ(scaled->height, int(float(one->height) * scale + 0.5f)) << name.str();
    }
}

}  // namespace
}  // namespace e2e
