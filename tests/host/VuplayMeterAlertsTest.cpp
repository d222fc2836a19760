// vuplay with the meter itself on the headless screen, where nobody can
// answer an alert: skins of the wrong size at start-up are said on stderr,
// the meter goes on with its built-in images, and the end of --seconds or a
// signal ends vuplay with the settings saved.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "PngFile.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "TextFile.h"
#include "prefs/SettingsCodec.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kBackgroundWidth =
    "vuplay: ERR: The background bitmap width is wrong.  It must be 300 pixels.\n";
constexpr const char* kForegroundHeight =
    "vuplay: ERR: The foreground bitmap height is wrong.  It must be 100 pixels.\n";
constexpr uint32_t kSkinColour = 0xff102030u;

ino_t inode_of(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class VuplayMeterAlerts : public ::testing::Test {
protected:
    void SetUp() override {
        // A background one pixel too wide and a foreground one too high.
        write_png(dir.File("back.png"), 301, 100, [](int, int) { return kSkinColour; });
        write_png(dir.File("front.png"), 300, 101, [](int, int) { return kSkinColour; });
        record.default_back = false;
        record.default_front = false;
        record.back_path = dir.File("back.png");
        record.front_path = dir.File("front.png");
        std::ofstream(Settings(), std::ios::binary) << EncodeSettings(record);
    }
    std::string Settings() const { return dir.File("vis_VU Meter Preferences"); }
    std::string Stderr() const { return read_text(dir.File("stderr")); }

    RunningProgram Start(const std::vector<std::string>& extra) {
        std::vector<std::string> argv = {
            VUPLAY_PATH,         "--headless", "--no-audio",          "--settings-dir",
            dir.Path().string(), "--snapshot", dir.File("meter.png"), "-y"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return RunningProgram(argv, {}, dir.File("stderr"));
    }

    TempDir dir;
    SettingsRecord record;
};

TEST_F(VuplayMeterAlerts, SkinsOfTheWrongSizeAreSaidAndEachWayOfStoppingSavesTheSettings) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int signal;  // sent once both alerts were said; 0: none
    };
    const Case cases[] = {
        {"the end of --seconds", {"--seconds", "0.5"}, 0},
        {"SIGTERM", {}, SIGTERM},
        {"SIGINT", {}, SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ino_t before = inode_of(Settings());
        RunningProgram vuplay = Start(c.args);
        ASSERT_TRUE(vuplay.Started());
        if (c.signal) {
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            while (count_of(Stderr(), kForegroundHeight) == 0 &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(5ms);  // polling a file another process writes
            }
            ASSERT_EQ(count_of(Stderr(), kForegroundHeight), 1u) << Stderr();
            vuplay.Signal(c.signal);
        }
        ASSERT_EQ(vuplay.Wait(20s), 0) << Stderr();
        EXPECT_EQ(count_of(Stderr(), kBackgroundWidth), 1u) << Stderr();
        EXPECT_EQ(count_of(Stderr(), kForegroundHeight), 1u) << Stderr();

        // Saved: the file was replaced, the user's skins still chosen.
        EXPECT_NE(inode_of(Settings()), before) << "the settings were not saved";
        EXPECT_EQ(read_text(Settings()), EncodeSettings(record));

        // The meter went on with its built-in dial and cover: the face is
        // white through the cover's window, the plate is not the skins'.
        SDL_Surface* loaded = IMG_Load(dir.File("meter.png").c_str());
        ASSERT_NE(loaded, nullptr) << IMG_GetError();
        SDL_Surface* image = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(loaded);
        ASSERT_NE(image, nullptr);
        const auto pixel = [&](int x, int y) {
            return static_cast<const uint32_t*>(image->pixels)[y * image->pitch / 4 + x] |
                   0xff000000u;
        };
        EXPECT_EQ(pixel(20, 20), 0xffffffffu);
        EXPECT_NE(pixel(3, 3), kSkinColour);
        SDL_FreeSurface(image);
    }
}

}  // namespace
