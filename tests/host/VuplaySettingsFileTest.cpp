// vuplay with the meter and a settings path the user did something to: a
// link to a dotfile is said once at start and the dotfile kept byte for
// byte; a folder so deep that the file's path passes PATH_MAX is refused at
// start; one where the file fits but a temporary beside it would not saves
// all the same; the meter settings asked for on the command line apply to
// the run wherever the file can be read as the meter's, and are kept where
// it can be written.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "RunProgram.h"
#include "TempDir.h"
#include "TextFile.h"
#include "prefs/SettingsCodec.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kName = "vis_VU Meter Preferences";
constexpr uid_t kNobody = 65534;

// A PNG's pixels as 0xAARRGGBB words, row by row; empty when it cannot be read.
std::vector<uint32_t> png_pixels(const std::string& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) {
        return {};
    }
    SDL_Surface* image = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    std::vector<uint32_t> pixels;
    for (int y = 0; image && y < image->h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(
            static_cast<const char*>(image->pixels) + y * image->pitch);
        pixels.insert(pixels.end(), row, row + image->w);
    }
    SDL_FreeSurface(image);
    return pixels;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class VuplaySettingsFile : public ::testing::Test {
protected:
    int Run(const std::string& settings) {
        RunningProgram vuplay({VUPLAY_PATH, "--headless", "--no-audio", "--seconds", "0.2",
                               "--settings-dir", settings},
                              {}, dir.File("stderr"));
        EXPECT_TRUE(vuplay.Started());
        return vuplay.Wait(20s);
    }
    std::string Stderr() const { return read_text(dir.File("stderr")); }

    // A folder under the scratch one whose settings file's path is `length`
    // bytes long, made of names of at most 200 bytes.
    std::string FolderForAPathOf(size_t length, char letter) {
        std::string folder = fs::canonical(dir.Path()).string();
        const size_t wanted = length - 1 - std::string(kName).size();
        while (folder.size() < wanted) {
            const size_t step = std::min<size_t>(200, wanted - folder.size() - 1);
            folder += "/" + std::string(std::max<size_t>(step, 1), letter);
        }
        fs::create_directories(folder);
        EXPECT_EQ(folder.size() + 1 + std::string(kName).size(), length);
        return folder;
    }

    TempDir dir;
};

TEST_F(VuplaySettingsFile, ALinkToADotfileIsSaidOnceAndTheDotfileIsKeptByteForByte) {
    const std::string home = fs::canonical(dir.Path()).string();
    const std::string dotfile = "alias ll='ls -l'\n";
    std::ofstream(home + "/mybashrc") << dotfile;
    fs::create_directory(home + "/settings");
    fs::create_symlink("../mybashrc", home + "/settings/" + kName);

    ASSERT_EQ(Run(home + "/settings"), 0) << Stderr();
    EXPECT_EQ(count_of(Stderr(), "vuplay: " + home +
                                     "/mybashrc is not a settings file: starting from the "
                                     "defaults; it will be kept as " +
                                     home + "/mybashrc.bad\n"),
              1u)
        << Stderr();
    EXPECT_EQ(read_text(home + "/mybashrc.bad"), dotfile);
    EXPECT_TRUE(fs::is_symlink(home + "/settings/" + kName));
    EXPECT_EQ(read_text(home + "/mybashrc"), EncodeSettings(SettingsRecord()))
        << "the record is saved where the link leads";

    // The next run reads its own record and says nothing.
    ASSERT_EQ(Run(home + "/settings"), 0) << Stderr();
    EXPECT_EQ(count_of(Stderr(), "settings file"), 0u) << Stderr();
}

TEST_F(VuplaySettingsFile, APathPastTheLimitIsRefusedAtStartAndOneJustWithinItSaves) {
    const std::string too_deep = FolderForAPathOf(PATH_MAX, 'a');
    EXPECT_EQ(Run(too_deep), 1);
    EXPECT_NE(Stderr().find("cannot use the settings file " + too_deep.substr(0, 100)),
              std::string::npos)
        << Stderr();
    EXPECT_NE(Stderr().find(": File name too long\n"), std::string::npos) << Stderr();
    EXPECT_TRUE(fs::is_empty(too_deep));

    // The file's path fits; a temporary named after it beside it would not.
    const std::string deep = FolderForAPathOf(PATH_MAX - 8, 'b');
    ASSERT_EQ(Run(deep), 0) << Stderr();
    EXPECT_EQ(Stderr().find("could not save"), std::string::npos) << Stderr();
    EXPECT_EQ(read_text(deep + "/" + kName), EncodeSettings(SettingsRecord()));
    EXPECT_EQ(std::distance(fs::directory_iterator(deep), fs::directory_iterator()), 1)
        << "nothing but the settings file";
}

TEST_F(VuplaySettingsFile, TheMeterSettingsAskedForApplyToTheRunAndAreKeptOnlyInTheMetersOwnFile) {
    // Run as a user other than the superuser, who may write a read-only file.
    const bool as_nobody = geteuid() == 0;
    const std::string top = fs::canonical(dir.Path()).string();
    SettingsRecord record;
    record.needle_red = 200;
    record.damping = 7;
    const std::string own = EncodeSettings(record);
    const std::string text = "[General]\ntheme=dark\n";
    struct Case {
        const char* what;
        std::function<void(const std::string& file)> make;
        std::string said;   // said once on stderr ("" for nothing); PATH: the file
        size_t lines;       // all that vuplay says, --no-audio's line included
        const char* meter;  // what the run meters as, for vutool frame
        const char* needle;
        int signal;  // stops the run once it plays; 0: the end of --seconds
        std::function<void(const std::string& file)> check;  // the file afterwards
        bool superuser = false;  // run as the superuser, where the tests are
    };
    const auto unchanged = [](const std::string& bytes, fs::perms mode) {
        return [bytes, mode](const std::string& file) {
            EXPECT_EQ(fs::status(file).permissions(), mode);
            fs::permissions(file, fs::perms::owner_read, fs::perm_options::add);
            EXPECT_EQ(read_text(file), bytes) << "the user's file as it was";
        };
    };
    const auto kept_as_vu = [&](const std::string& file) {
        const std::string saved = read_text(file);
        ASSERT_EQ(saved.substr(0, own.size()), own) << "the record as it was";
        SettingsBytesSource source(saved.data(), saved.size());
        SettingsRecord read;
        MeterSettings meter;
        ASSERT_EQ(ReadSettings(source, read), SettingsLoad::kComplete);
        ASSERT_EQ(ReadMeterSettings(source, meter), MeterSettingsLoad::kLoaded);
        EXPECT_EQ(meter.meter_type, METER_VU);
    };
    const Case cases[] = {
        {"a FIFO, which is never opened for reading",
         [](const std::string& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); },
         "cannot use the settings file PATH (not a regular file): starting from the defaults", 2,
         "vu", "0,0,0", 0, [](const std::string& file) { EXPECT_TRUE(fs::is_fifo(file)); }},
        {"a record made read-only, the run stopped by SIGTERM",
         [&](const std::string& file) {
             write_file(file, own);
             fs::permissions(file, fs::perms(0444));
         },
         "PATH cannot be written (Permission denied): the meter settings apply to this run only", 2,
         "vu", "200,0,0", SIGTERM, unchanged(own, fs::perms(0444))},
        {"another program's file, set aside at the save as before",
         [&](const std::string& file) { write_file(file, text); },
         "PATH is not the meter's settings file: the meter settings were not set", 3, "classic",
         "0,0,0", 0,
         [&](const std::string& file) {
             EXPECT_EQ(read_text(file + ".bad"), text);
             EXPECT_EQ(read_text(file), EncodeSettings(SettingsRecord()));
         }},
        {"the meter's own record, which keeps them",
         [&](const std::string& file) { write_file(file, own); }, "", 1, "vu", "200,0,0", 0,
         kept_as_vu},
        {"a record made read-only, for the superuser, who may write it (as cp does)",
         [&](const std::string& file) {
             write_file(file, own);
             fs::permissions(file, fs::perms(0444));
         },
         "", 1, "vu", "200,0,0", 0,
         [&](const std::string& file) {
             EXPECT_EQ(fs::status(file).permissions(), fs::perms(0444));
             kept_as_vu(file);
         },
         true},
    };
    // A second of silence: the needles rest, so the frame is the face alone.
    const std::string silence = top + "/silence.wav";
    {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(silence.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        std::vector<short> samples(2 * 44100, 0);
        sf_writef_short(file, samples.data(), 44100);
        sf_close(file);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.superuser && geteuid() != 0) {
            continue;
        }
        const bool nobody = as_nobody && !c.superuser;
        const std::string run = top + "/" + std::to_string(&c - cases);
        const std::string settings = run + "/settings";
        const std::string file = settings + "/" + kName;
        const std::string scratch = run + "/tmp";
        fs::create_directories(settings);
        fs::create_directories(scratch);
        c.make(file);
        if (nobody) {
            for (const std::string& path : {top, silence, run, settings, scratch, file}) {
                lchown(path.c_str(), kNobody, kNobody);
            }
        }
        std::vector<std::string> argv = {
            VUPLAY_PATH, "--headless", "--no-audio", "--settings-dir",  settings,
            "--meter",   "vu",         "--snapshot", run + "/meter.png"};
        if (!c.signal) {
            argv.insert(argv.end(), {"--seconds", "0.3"});
        }
        argv.push_back(silence);
        if (nobody) {
            argv.insert(argv.begin(),
                        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        }
        const std::string stderr_path = run + "/stderr";
        RunningProgram vuplay(
            argv, {"XDG_RUNTIME_DIR=" + scratch, "TMPDIR=" + scratch, "HOME=" + run}, stderr_path);
        ASSERT_TRUE(vuplay.Started());
        if (c.signal) {
            // Once it plays: the add-on has read its settings and shows the meter.
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            while (read_text(stderr_path).find("playing silently") == std::string::npos &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(5ms);  // polling a file another process writes
            }
            vuplay.Signal(c.signal);
        }
        ASSERT_EQ(vuplay.Wait(20s), 0) << read_text(stderr_path);
        const std::string all = read_text(stderr_path);
        if (!c.said.empty()) {
            std::string line = c.said;
            line.replace(line.find("PATH"), 4, file);
            EXPECT_EQ(count_of(all, "vuplay: " + line), 1u) << all;
        }
        EXPECT_EQ(count_of(all, "vuplay: "), c.lines) << all;

        // The run metered as the file and the options together say.
        const std::string expected = run + "/expected.png";
        ASSERT_EQ(std::system(("'" VUTOOL_PATH "' frame --left 0 --right 0 --meter " +
                               std::string(c.meter) + " --needle " + c.needle + " -o '" + expected +
                               "' >/dev/null")
                                  .c_str()),
                  0);
        const std::vector<uint32_t> metered = png_pixels(run + "/meter.png");
        ASSERT_FALSE(metered.empty());
        EXPECT_TRUE(metered == png_pixels(expected)) << "the run's meter is not " << c.meter;

        c.check(file);
        EXPECT_TRUE(fs::is_empty(scratch)) << "this run's settings copy is gone";
    }
}

}  // namespace
