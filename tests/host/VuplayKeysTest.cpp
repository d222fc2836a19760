// vuplay in a terminal of its own (a pseudo-terminal whose other side the
// test holds), with the fake add-on: the keys pause, seek, skip and quit, and
// the terminal's mode is put back however vuplay ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildEnvironment.h"
#include "TempDir.h"
#include "TextFile.h"

namespace {

using namespace std::chrono_literals;

// A program whose standard input, output and error are a new terminal, of
// which it is the controlling process, as a shell's foreground job is.
class TerminalProgram {
public:
    TerminalProgram(const std::vector<std::string>& argv, const ChildEnvironment& env,
                    int columns = 80) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = static_cast<unsigned short>(columns);
        if (openpty(&fMaster, &fSlave, nullptr, nullptr, &size) != 0) {
            return;
        }
        fcntl(fMaster, F_SETFL, O_NONBLOCK);
        fcntl(fMaster, F_SETFD, FD_CLOEXEC);
        fcntl(fSlave, F_SETFD, FD_CLOEXEC);
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Opened by a new session's leader, the terminal becomes its own.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, ttyname(fSlave), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
        if (posix_spawn(&fPid, args[0], &actions, &attr, args.data(), env.Pointers()) != 0) {
            fPid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    ~TerminalProgram() {
        if (fPid > 0 && !fEnded) {
            kill(fPid, SIGKILL);
            waitpid(fPid, nullptr, 0);
        }
        close(fMaster);
        close(fSlave);
    }

    bool Started() const { return fPid > 0; }
    void Type(const std::string& keys) {
        EXPECT_EQ(write(fMaster, keys.data(), keys.size()), ssize_t(keys.size()));
    }
    void Signal(int sig) { kill(fPid, sig); }
    // As a terminal window resized: the kernel sends SIGWINCH.
    void Resize(int columns) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = static_cast<unsigned short>(columns);
        ioctl(fMaster, TIOCSWINSZ, &size);
    }

    // The terminal as the program sees it: each key as typed, without echo.
    bool KeysMode() const {
        termios mode{};
        tcgetattr(fSlave, &mode);
        // Both flags must be off. With only one of them off, neither this nor OwnMode() holds.
        return (mode.c_lflag & (ICANON | ECHO)) == 0;
    }
    // Its ordinary mode, lines and echo, as the test made it.
    bool OwnMode() const {
        termios mode{};
        tcgetattr(fSlave, &mode);
        return (mode.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
    }
    // All it wrote so far.
    const std::string& Output() {
        // Reads until nothing is waiting and appends to what came before, so the result runs from
        // the program's start and callers can search it again at each poll.
        char buffer[4096];
        for (ssize_t n; (n = read(fMaster, buffer, sizeof buffer)) > 0;) {
            fOutput.append(buffer, size_t(n));
        }
        return fOutput;
    }

    // Waits for `done`, reading the output meanwhile, at most ten seconds.
    bool Eventually(const std::function<bool()>& done) {
        // The condition is tested before the clock, so one that already holds returns at once.
        // Draining the output in the loop matters even when the condition ignores it: a full
        // terminal buffer would block the program in its write.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done()) {
            Output();
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(5ms);  // polling another process
        }
        return true;
    }
    // The wait status once it ended or stopped, or -1.
    int WaitStatus() {
        int status = -1;
        const bool changed =
            Eventually([&] { return waitpid(fPid, &status, WNOHANG | WUNTRACED) == fPid; });
        fEnded = changed && !WIFSTOPPED(status);
        return changed ? status : -1;
    }

private:
    int fMaster = -1;
    int fSlave = -1;
    pid_t fPid = -1;
    bool fEnded = false;
    std::string fOutput;
};

// Every sample has the same value, as only the file's length matters here: 30 seconds are 240000
// mono samples. A failed ASSERT leaves this function only, not the test that called it.
void write_tone(const std::string& path, int seconds) {
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = 8000;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<short> samples(size_t(8000 * seconds), 3000);
    sf_write_short(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
}

class VuplayKeys : public ::testing::Test {
protected:
    void SetUp() override {
        write_tone(dir.File("first.wav"), 30);
        write_tone(dir.File("second.wav"), 30);
        write_tone(dir.File("short.wav"), 1);
    }
    std::unique_ptr<TerminalProgram> Start(std::vector<std::string> files, int columns = 80) {
        std::vector<std::string> args = {VUPLAY_PATH,         "--headless",    "--no-audio",
                                         "--plugin",          FAKE_ADDON_PATH, "--settings-dir",
                                         dir.File("settings")};
        for (const std::string& file : files) {
            args.push_back(dir.File(file));
        }
        std::remove(dir.File("settings/fake.log").c_str());
        auto program =
            std::make_unique<TerminalProgram>(args, ChildEnvironment{"TERM=xterm"}, columns);
        EXPECT_TRUE(program->Started());
        return program;
    }
    std::string Log() { return read_text(dir.File("settings/fake.log")); }

    TempDir dir;
};

// The last progress line shown for `file`: its time in seconds and whether
// it said paused; -1 before there is one.
struct Progress {
    int seconds = -1;
    bool paused = false;
};
// Progress lines are overwritten in place with a carriage return, so the output is split there and
// later matches replace earlier ones. For first.wav, a piece "first.wav  1:05  paused" gives 65
// seconds and paused.
Progress last_progress(const std::string& output, const std::string& file) {
    Progress progress;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line, '\r');) {
        int minutes = 0;
        int seconds = 0;
        // The name must start the piece and be followed by two spaces, so other messages that
        // mention the file are passed over.
        if (line.rfind(file + "  ", 0) == 0 &&
            std::sscanf(line.c_str() + file.size(), " %d:%d", &minutes, &seconds) == 2) {
            progress.seconds = minutes * 60 + seconds;
            progress.paused = line.find("  paused") != std::string::npos;
        }
    }
    return progress;
}

TEST_F(VuplayKeys, SpacePausesArrowsSeekNGoesToTheNextFileAndQQuitsSaving) {
    auto vuplay = Start({"first.wav", "second.wav"});
    // Keys are typed only once the terminal hands them over singly; in its ordinary mode it would
    // hold them back until Enter.
    ASSERT_TRUE(vuplay->Eventually([&] { return vuplay->KeysMode(); })) << vuplay->Output();
    auto first = [&] { return last_progress(vuplay->Output(), "first.wav"); };
    ASSERT_TRUE(vuplay->Eventually([&] { return first().seconds >= 0; })) << vuplay->Output();

    vuplay->Type(" ");
    ASSERT_TRUE(vuplay->Eventually([&] { return first().paused; })) << vuplay->Output();
    // While paused the time stands still but for seeks: ten seconds on...
    vuplay->Type("\x1b[C\x1b[C");
    // The time at the pause is not known exactly, hence at least 10: paused at 0:01, two right
    // arrows of five seconds lead to 0:11.
    ASSERT_TRUE(vuplay->Eventually([&] { return first().paused && first().seconds >= 10; }))
        << vuplay->Output();
    const int on = first().seconds;
    // ...and five back.
    vuplay->Type("\x1b[D");
    // Playback is paused, so an exact match is possible: from 11 seconds, one left arrow must show
    // 6.
    EXPECT_TRUE(vuplay->Eventually([&] { return first().paused && first().seconds == on - 5; }))
        << vuplay->Output();

    // The space resumes playback before n skips, so the second file is expected to run unpaused.
    vuplay->Type(" n");
    EXPECT_TRUE(vuplay->Eventually([&] {
        return last_progress(vuplay->Output(), "second.wav").seconds >= 0;
    })) << vuplay->Output();
    EXPECT_FALSE(last_progress(vuplay->Output(), "second.wav").paused);
    vuplay->Type("q");
    const int status = vuplay->WaitStatus();
    ASSERT_TRUE(WIFEXITED(status)) << vuplay->Output();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(vuplay->OwnMode());
    // The log is read after the exit status has been collected, so what vuplay writes while
    // quitting is in it.
    const std::string log = Log();
    EXPECT_NE(log.find("song second.wav"), std::string::npos) << log;
    EXPECT_NE(log.find("cleanup"), std::string::npos) << "q cleans up, so the settings are saved";
}

// The progress lines drawn so far, each as wide as it shows (characters, the
// escape sequences left out).
std::vector<size_t> progress_widths(const std::string& output) {
    std::vector<size_t> widths;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line, '\r');) {
        const size_t escape = line.find("\x1b[K");
        if (escape == std::string::npos) {
            continue;  // not a progress line
        }
        line.erase(escape);
        widths.push_back(size_t(std::count_if(line.begin(), line.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        })));
    }
    return widths;
}

TEST_F(VuplayKeys, TheProgressLineFitsTheTerminalAndFollowsItsNewWidth) {
    const std::string name = std::string(78, 'x') + ".wav";  // 82 characters
    write_tone(dir.File(name), 30);
    auto vuplay = Start({name}, 40);
    auto drawn = [&] { return progress_widths(vuplay->Output()); };
    ASSERT_TRUE(vuplay->Eventually([&] { return drawn().size() >= 3; })) << vuplay->Output();
    for (size_t width : drawn()) {
        EXPECT_EQ(width, 39u) << vuplay->Output();  // shortened to the last column but one
    }
    // From the first progress line on, each update redraws it in place.
    auto newLineAfterProgress = [&] {
        const std::string& output = vuplay->Output();
        return output.find('\n', output.find("\x1b[K")) != std::string::npos;
    };
    EXPECT_FALSE(newLineAfterProgress()) << vuplay->Output();
    EXPECT_NE(vuplay->Output().find("x\u2026xxxxxxxx.wav  0:"), std::string::npos);

    vuplay->Resize(80);
    EXPECT_TRUE(vuplay->Eventually([&] { return drawn().back() == 79u; })) << vuplay->Output();
    EXPECT_FALSE(newLineAfterProgress()) << vuplay->Output();
    vuplay->Type("q");
    const int status = vuplay->WaitStatus();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << vuplay->Output();
}

TEST_F(VuplayKeys, TheTerminalGetsItsModeBackHoweverVuplayEnds) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::function<void(TerminalProgram&)> end;
        bool exits;  // with 0, else killed by the signal
    };
    // The first case does nothing and lets the one-second file run out. SIGPIPE is the one case in
    // which the signal must still show in the wait status, although the terminal has to be
    // restored first.
    const Case cases[] = {
        {"at the end of its files", {"short.wav"}, [](TerminalProgram&) {}, true},
        {"on SIGTERM", {"first.wav"}, [](TerminalProgram& p) { p.Signal(SIGTERM); }, true},
        {"on Ctrl+C", {"first.wav"}, [](TerminalProgram& p) { p.Type("\x03"); }, true},
        {"killed by a signal", {"first.wav"}, [](TerminalProgram& p) { p.Signal(SIGPIPE); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto vuplay = Start(c.files);
        ASSERT_TRUE(vuplay->Eventually([&] { return vuplay->KeysMode(); })) << vuplay->Output();
        c.end(*vuplay);
        const int status = vuplay->WaitStatus();
        // On a timeout the status is -1, which counts neither as a normal exit nor as a death by
        // signal, so both branches fail.
        if (c.exits) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << vuplay->Output();
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE)
                << status << vuplay->Output();
        }
        EXPECT_TRUE(vuplay->OwnMode());
    }
}

TEST_F(VuplayKeys, CtrlZGivesTheTerminalBackWhileStoppedAndTheKeysComeBackOnContinuing) {
    auto vuplay = Start({"first.wav"});
    ASSERT_TRUE(vuplay->Eventually([&] { return vuplay->KeysMode(); })) << vuplay->Output();
    vuplay->Type("\x1a");
    // This returns for the stop; the program is still alive and can be continued.
    const int stopped = vuplay->WaitStatus();
    ASSERT_TRUE(WIFSTOPPED(stopped)) << stopped;
    // Checked at once, without polling: the mode must already be back when the stop is reported,
    // as a stopped program can no longer change it.
    EXPECT_TRUE(vuplay->OwnMode());
    vuplay->Signal(SIGCONT);
    // After SIGCONT the program needs a moment to set the mode again, so this one is polled.
    EXPECT_TRUE(vuplay->Eventually([&] { return vuplay->KeysMode(); }));
    vuplay->Type("q");
    const int status = vuplay->WaitStatus();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << vuplay->Output();
    EXPECT_TRUE(vuplay->OwnMode());
}

}  // namespace
