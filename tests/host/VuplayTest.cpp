// vuplay as a program, with the fake add-on (FakeAddOn.cpp) standing in for
// the meter: what it calls, on which thread, how often, and how it stops.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sndfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PrivateSessionBus.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "TextFile.h"
#include "prefs/SettingsCodec.h"

namespace {

using namespace std::chrono_literals;

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

int count_starting(const std::vector<std::string>& lines, const std::string& prefix) {
    return int(std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// The N in "cleanup renders=N", or -1.
int renders_at_cleanup(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
        if (l.rfind("cleanup renders=", 0) == 0) {
            return std::stoi(l.substr(16));
        }
    }
    return -1;
}

class VuplayTest : public ::testing::Test {
protected:
    std::vector<std::string> Args(std::vector<std::string> extra) {
        std::vector<std::string> args = {VUPLAY_PATH,          "--headless", "--settings-dir",
                                         dir.File("settings"), "--plugin",   FAKE_ADDON_PATH};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    int Run(std::vector<std::string> extra, std::vector<std::string> env = {},
            std::chrono::milliseconds timeout = 20s) {
        RunningProgram program(Args(std::move(extra)), env, dir.File("stderr"));
        EXPECT_TRUE(program.Started());
        return program.Wait(timeout);
    }
    std::vector<std::string> Log() { return read_lines(dir.File("settings/fake.log")); }
    std::string Stderr() { return read_text(dir.File("stderr")); }

    // The lines the fake add-on writes over a clean run, whatever stopped it.
    void ExpectCleanLifecycle() {
        const std::vector<std::string> log = Log();
        ASSERT_GE(log.size(), 4u) << Stderr();
        EXPECT_EQ(log.front(), "created");
        EXPECT_EQ(log[1], "init");
        EXPECT_EQ(count_starting(log, "cleanup"), 1);
        EXPECT_EQ(count_starting(log, "render after cleanup"), 0);
        EXPECT_EQ(log.back(), "destroyed");
        EXPECT_EQ(log[log.size() - 2].rfind("cleanup", 0), 0u) << "Cleanup is the last call";
    }

    TempDir dir;
};

TEST_F(VuplayTest, DemoForOneSecondRendersAboutFortyThreeBlocksThenCleansUpOnce) {
    ASSERT_EQ(Run({"--no-audio", "--demo", "--seconds", "1"}), 0) << Stderr();
    ExpectCleanLifecycle();
    const std::vector<std::string> log = Log();
    const int renders = renders_at_cleanup(log);
    // 44100 / 1024 = 43.07 blocks a second.
    EXPECT_GE(renders, 38);
    EXPECT_LE(renders, 46);
    ASSERT_EQ(count_starting(log,
                             "first render on another thread frames=1024 channels=2 "
                             "rate=44100 sum="),
              1)
        << log[2];
    EXPECT_EQ(count_starting(log,
                             "first render on another thread frames=1024 channels=2 "
                             "rate=44100 sum=0"),
              0)
        << "the demo is not silent";
    EXPECT_NE(Stderr().find("playing silently, paced by the clock"), std::string::npos) << Stderr();
}

TEST_F(VuplayTest, TheCloseRequestMakesItCleanUpAndExit) {
    ASSERT_EQ(Run({"--no-audio"}, {"FAKE_CLOSE_AFTER=10"}), 0) << Stderr();
    ExpectCleanLifecycle();
    const std::vector<std::string> log = Log();
    EXPECT_EQ(count_starting(log, "close requested"), 1);
    EXPECT_GE(renders_at_cleanup(log), 10);
    EXPECT_LE(renders_at_cleanup(log), 20) << "it stops soon after the request";
}

TEST_F(VuplayTest, SigtermSigintAndSighupCleanUpSoTheSettingsAreSaved) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sigabbrev_np(sig));
        std::remove(dir.File("settings/fake.log").c_str());
        RunningProgram program(Args({"--no-audio"}), {}, dir.File("stderr"));
        ASSERT_TRUE(program.Started());
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (count_starting(Log(), "first render") == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);  // polling a file another process writes
        }
        ASSERT_EQ(count_starting(Log(), "first render"), 1) << Stderr();
        program.Signal(sig);
        EXPECT_EQ(program.Wait(10s), 0) << Stderr();
        ExpectCleanLifecycle();
    }
}

TEST_F(VuplayTest, AFileEndsWhenItsOwnSamplesHaveBeenHeardNotItsPaddedBlock) {
    struct Case {
        int rate;
        int frames;
        std::chrono::milliseconds lasts;  // its padded block would last 1024 / rate s
    };
    for (const Case& c : {Case{1, 2, 2000ms}, Case{100, 100, 1000ms}}) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz");
        SF_INFO info{};
        info.channels = 2;
        info.samplerate = c.rate;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(dir.File("short.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        std::vector<short> samples(size_t(c.frames) * 2, 1000);
        sf_writef_short(file, samples.data(), c.frames);
        sf_close(file);
        const auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(Run({"--no-audio", dir.File("short.wav")}), 0) << Stderr();
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_GE(took, c.lasts);
        EXPECT_LT(took, c.lasts + 2s) << "played for the padding too";
        EXPECT_EQ(renders_at_cleanup(Log()), 1) << "the meter still gets the whole block";
    }
}

TEST_F(VuplayTest, FilesPlayToTheirEndThenItStopsByItself) {
    // Half a second of mono 16-bit at 22050 Hz, then a short second file.
    for (auto [name, frames] : {std::pair{"one.wav", 11025}, std::pair{"two.wav", 2000}}) {
        SF_INFO info{};
        info.channels = 1;
        info.samplerate = 22050;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(dir.File(name).c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        std::vector<short> samples(size_t(frames), 1000);
        sf_writef_short(file, samples.data(), frames);
        sf_close(file);
    }
    // A FIFO is no audio file: without a writer it would block the reader.
    ASSERT_EQ(mkfifo(dir.File("pipe.wav").c_str(), 0600), 0);
    // The files that could not be read are passed over, said once more at the
    // end, and make the run fail.
    ASSERT_EQ(Run({"--no-audio", dir.File("one.wav"), dir.File("missing.wav"), dir.File("pipe.wav"),
                   dir.File("two.wav")}),
              1)
        << Stderr();
    ExpectCleanLifecycle();
    const std::vector<std::string> log = Log();
    EXPECT_EQ(renders_at_cleanup(log), 11 + 2);  // ceil(11025 / 1024) + ceil(2000 / 1024)
    EXPECT_EQ(count_starting(log, "song one.wav"), 1);
    EXPECT_EQ(count_starting(log, "song two.wav"), 1);
    EXPECT_EQ(count_starting(log,
                             "first render on another thread frames=1024 channels=2 "
                             "rate=22050 sum=2048000"),
              1)
        << "mono doubled";
    EXPECT_NE(Stderr().find("missing.wav: cannot read as audio"), std::string::npos) << Stderr();
    EXPECT_NE(Stderr().find("pipe.wav: cannot read as audio: a FIFO, not a regular file"),
              std::string::npos)
        << Stderr();
    EXPECT_NE(Stderr().find("vuplay: 2 of 4 files could not be read: " + dir.File("missing.wav") +
                            ", " + dir.File("pipe.wav") + "\n"),
              std::string::npos)
        << Stderr();
}

TEST_F(VuplayTest, PrefsOpensThePreferencesAfterInit) {
    ASSERT_EQ(Run({"--no-audio", "--prefs", "--seconds", "0.1"}), 0) << Stderr();
    const std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[1], "init");
    EXPECT_EQ(log[2], "prefs");
}

TEST_F(VuplayTest, TheDefaultSettingsDirIsCreatedPrivateUnderXdgConfigHome) {
    RunningProgram program(
        {VUPLAY_PATH, "--headless", "--no-audio", "--seconds", "0.1", "--plugin", FAKE_ADDON_PATH},
        {"XDG_CONFIG_HOME=" + dir.File("config")}, dir.File("stderr"));
    ASSERT_EQ(program.Wait(20s), 0) << Stderr();
    struct stat st {};
    ASSERT_EQ(stat(dir.File("config/vu-meter").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(read_lines(dir.File("config/vu-meter/fake.log")).back(), "destroyed");
}

TEST_F(VuplayTest, SnapshotWritesTheMeterWindowsLastFrameAsPng) {
    const std::string png = dir.File("meter.png");
    ASSERT_EQ(Run({"--no-audio", "--seconds", "0.2", "--snapshot", png}, {"FAKE_WINDOW=1"}), 0)
        << Stderr();
    ExpectCleanLifecycle();
    SDL_Surface* loaded = IMG_Load(png.c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError() << "\n" << Stderr();
    SDL_Surface* image = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->w, 300);
    EXPECT_EQ(image->h, 100);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{150, 50}, std::pair{299, 99}}) {
        const uint32_t pixel = static_cast<const uint32_t*>(
            image->pixels)[size_t(y) * size_t(image->pitch / 4) + size_t(x)];
        EXPECT_EQ(pixel & 0xFFFFFF, 0x0A78E6u) << "pixel " << x << "," << y;  // 10, 120, 230
    }
    SDL_FreeSurface(image);
}

TEST_F(VuplayTest, ASnapshotThatCannotBeWrittenIsAFailureAfterACleanStop) {
    struct Case {
        const char* what;
        std::string path;
        std::vector<std::string> env;
        const char* message;
    };
    const Case cases[] = {
        {"no meter window",
         dir.File("none.png"),
         {},
         "no snapshot: the add-on shows no meter window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(dir.File("settings/fake.log").c_str());
        EXPECT_EQ(Run({"--no-audio", "--seconds", "0.1", "--snapshot", c.path}, c.env), 1)
            << Stderr();
        ExpectCleanLifecycle();
        EXPECT_NE(Stderr().find(c.message), std::string::npos) << Stderr();
        EXPECT_FALSE(std::filesystem::exists(c.path));
    }
}

TEST_F(VuplayTest, ItStopsOnSigtermWhileTheSoundServerNeverAnswers) {
    // A socket that takes the connection and then says nothing.
    const std::string socketPath = dir.File("silent-server");
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 4), 0);

    RunningProgram program(Args({"--demo"}), {"PULSE_SERVER=unix:" + socketPath},
                           dir.File("stderr"));
    ASSERT_TRUE(program.Started());
    pollfd waiting{listener, POLLIN, 0};
    ASSERT_EQ(poll(&waiting, 1, 10000), 1) << "vuplay never called the sound server";
    const int connection = accept(listener, nullptr, nullptr);
    ASSERT_GE(connection, 0);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(10s), 0) << Stderr();
    ExpectCleanLifecycle();
    close(connection);
    close(listener);
}

TEST_F(VuplayTest, ASettingsSaveThatFailsIsReportedOnceAndTheOldFileStaysWhole) {
    // The meter itself saves when it cleans up. Its record, with two image
    // paths in a long-named folder, is larger than the file-size limit, which
    // leaves room for the few lines on stderr.
    const std::string settings = dir.File("meter");
    const std::string images = settings + "/" + std::string(200, 'i');
    std::filesystem::create_directories(images);
    SettingsRecord record;
    record.back_path = std::filesystem::canonical(images).string() + "/dial.png";
    record.front_path = std::filesystem::canonical(images).string() + "/cover.png";
    const std::string saved = EncodeSettings(record);
    ASSERT_GT(saved.size(), 500u);
    const std::string file = settings + "/vis_VU Meter Preferences";
    std::ofstream(file, std::ios::binary) << saved;

    RunningProgram program({"/usr/bin/prlimit", "--fsize=400", VUPLAY_PATH, "--headless",
                            "--no-audio", "--seconds", "0.3", "--settings-dir", settings},
                           {}, dir.File("stderr"));
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.Wait(20s), 0) << Stderr();
    const std::vector<std::string> lines = read_lines(dir.File("stderr"));
    EXPECT_EQ(count_starting(lines, "vuplay: could not save the settings to " +
                                        std::filesystem::canonical(file).string() +
                                        " (File too large): the file keeps the settings it had"),
              1)
        << Stderr();
    EXPECT_EQ(read_text(file), saved);
}

TEST_F(VuplayTest, StandardInputPlaysAStreamFfmpegProbesAndRefusesOneItCannot) {
    // 1.5 s of stereo, as FLAC and as WAV, fed through a pipe.
    for (const auto& [name, format] : {std::pair{"song.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                                       std::pair{"song.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16}}) {
        SF_INFO info{};
        info.channels = 2;
        info.samplerate = 44100;
        info.format = format;
        SNDFILE* file = sf_open(dir.File(name).c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        std::vector<short> samples(size_t(2 * 66150), 1000);
        sf_writef_short(file, samples.data(), 66150);
        sf_close(file);
    }
    std::ofstream(dir.File("notes.txt")) << "this is not audio at all";
    struct Case {
        const char* input;
        int status;
        int renders;
        const char* message;
    };
    const Case cases[] = {
        {"song.flac", 0, 65, ""},  // ceil(66150 / 1024)
        {"song.wav", 0, 65, ""},
        {"notes.txt", 1, -1, "standard input: not an audio file vuplay can read (FFmpeg: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::remove(dir.File("settings/fake.log").c_str());
        std::string command = "cat '" + dir.File(c.input) + "' | exec";
        for (const std::string& arg : Args({"--no-audio", "-"})) {
            command += " '" + arg + "'";
        }
        RunningProgram program({"/bin/sh", "-c", command}, {}, dir.File("stderr"));
        EXPECT_EQ(program.Wait(20s), c.status) << Stderr();
        EXPECT_NE(Stderr().find(c.message), std::string::npos) << Stderr();
        if (c.renders >= 0) {
            EXPECT_EQ(renders_at_cleanup(Log()), c.renders) << Stderr();
            EXPECT_EQ(count_starting(Log(), "song standard input"), 1);
        }
    }
}

TEST_F(VuplayTest, WithoutATerminalAFailureAtStartAlsoGoesToTheDesktopsNotifications) {
    PrivateSessionBus bus;
    if (!bus.Ready()) {
        GTEST_SKIP() << PrivateSessionBus::kDaemon << " would not start: no session bus";
    }
    const std::vector<std::string> args = {VUPLAY_PATH,          "--headless", "--settings-dir",
                                           dir.File("settings"), "--plugin",   dir.File("none.so")};
    const std::string address = "DBUS_SESSION_BUS_ADDRESS=" + bus.Address();
    // No notification service on the bus: the failure is said on stderr
    // alone, at once.
    {
        RunningProgram program(args, {address}, dir.File("stderr"));
        EXPECT_EQ(program.Wait(3s), 1) << Stderr();
    }
    ASSERT_TRUE(bus.StartNotifications(dir.File("notifications")));
    RunningProgram program(args, {address}, dir.File("stderr"));
    EXPECT_EQ(program.Wait(10s), 1) << Stderr();
    EXPECT_NE(Stderr().find("cannot load the add-on"), std::string::npos) << Stderr();
    const std::string shown = read_text(dir.File("notifications"));
    EXPECT_EQ(shown.rfind("VU Meter: cannot load the add-on " + dir.File("none.so"), 0), 0u)
        << shown;
    EXPECT_EQ(count_of(shown, "\n"), 1u) << shown;
}

TEST_F(VuplayTest, FailuresExitWithAClearMessage) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"bad option", {VUPLAY_PATH, "--loud"}, {}, 2, "unknown option --loud"},
        {"bad seconds", {VUPLAY_PATH, "--seconds", "x"}, {}, 2, "positive number"},
        {"no such add-on",
         {VUPLAY_PATH, "--headless", "--settings-dir", dir.File("s"), "--plugin",
          dir.File("none.so")},
         {},
         1,
         "cannot load the add-on"},
        {"not an add-on",
         {VUPLAY_PATH, "--headless", "--settings-dir", dir.File("s"), "--plugin",
          NOT_AN_ADDON_PATH},
         {},
         1,
         "has no NewPlugin"},
        {"Init fails",
         {VUPLAY_PATH, "--headless", "--settings-dir", dir.File("s"), "--plugin", FAKE_ADDON_PATH},
         {"FAKE_INIT_FAILS=1"},
         1,
         "failed to start"},
        {"only unreadable files",
         {VUPLAY_PATH, "--headless", "--no-audio", "--settings-dir", dir.File("s"), "--plugin",
          FAKE_ADDON_PATH, dir.File("gone.flac")},
         {},
         1,
         "gone.flac: cannot read as audio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunningProgram program(c.args, c.env, dir.File("stderr"));
        EXPECT_EQ(program.Wait(20s), c.status);
        EXPECT_NE(Stderr().find(c.message), std::string::npos) << Stderr();
    }
    // Init failed: no Cleanup for a plug-in that never started.
    const std::vector<std::string> log = read_lines(dir.File("s/fake.log"));
    EXPECT_EQ(count_starting(log, "cleanup"), 1) << "only the unreadable-file run cleaned up";
}

}  // namespace
