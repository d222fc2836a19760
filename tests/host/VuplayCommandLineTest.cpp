// vuplay asked what it is (--help, --version) and run where the display
// cannot be opened, with the fake add-on standing in for the meter.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "TempDir.h"
#include "TextFile.h"

namespace {

using namespace std::chrono_literals;

// Both output files live in the test's own directory and are truncated at each start, so Out() and
// Err() show the latest Run() only. Read them before running the program again.
class VuplayCommandLine : public ::testing::Test {
protected:
    // The exit status; what it printed is in Out() and Err().
    int Run(const std::vector<std::string>& args, const ChildEnvironment& env = {}) {
        std::vector<std::string> argv = {VUPLAY_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        // The file for stderr comes before the one for stdout; both are strings, so swapping them
        // would still compile.
        RunningProgram program(argv, env, dir.File("stderr"), dir.File("stdout"));
        EXPECT_TRUE(program.Started());
        // A timeout or a death by signal gives -1, which differs from the 0 and 2 the tests
        // expect. A program still running then is killed when this object is destroyed on return.
        return program.Wait(20s);
    }
    std::string Out() { return read_text(dir.File("stdout")); }
    std::string Err() { return read_text(dir.File("stderr")); }

    TempDir dir;
};

TEST_F(VuplayCommandLine, VersionAndHelpGoToStdoutAndExitZero) {
    ASSERT_EQ(Run({"--version"}), 0);
    EXPECT_EQ(Out(), std::string("vuplay ") + VU_VERSION + "\n");
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        ASSERT_EQ(Run({help}), 0);
        EXPECT_EQ(Out().rfind("usage: vuplay [options] FILE...", 0), 0u) << Out();
        for (const char* option : {"--listen [SOURCE]", "--seconds S", "--version", "-h, --help"}) {
            EXPECT_NE(Out().find(option), std::string::npos) << option;
        }
        // It reads in a terminal of 80 columns without a line wrapped.
        std::istringstream lines(Out());
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LE(line.size(), 79u) << line;
        }
        EXPECT_EQ(Err(), "");
    }
}

TEST_F(VuplayCommandLine, AWrongCommandLineSaysWhyAndWhereHelpIs) {
    ASSERT_EQ(Run({"--demo", "song.wav"}), 2);
    EXPECT_EQ(Out(), "");
    // Comparing from the first character makes sure the reason comes before the usage line and
    // that nothing is printed ahead of it.
    EXPECT_EQ(Err().rfind("vuplay: --demo takes no FILE (got 'song.wav')\nusage: vuplay", 0), 0u)
        << Err();
    EXPECT_NE(Err().find("Try 'vuplay --help'"), std::string::npos) << Err();
}

// A display number no X server listens on: no socket and no lock file.
std::string display_without_server() {
    // Takes the first number for which both files are missing: if only /tmp/.X190-lock exists, 190
    // is passed over and 191 is tried.
    for (int number = 190;; ++number) {
        struct stat st {};
        const std::string n = std::to_string(number);
        if (stat(("/tmp/.X11-unix/X" + n).c_str(), &st) != 0 &&
            stat(("/tmp/.X" + n + "-lock").c_str(), &st) != 0) {
            return ":" + n;
        }
    }
}

TEST_F(VuplayCommandLine, WithoutADisplayItSaysOnceThatTheMeterIsNotVisible) {
    // The table below keeps pointers into this string, so it must outlive the loop.
    const std::string unopenable = display_without_server();
    struct Case {
        const char* what;
        bool headless;
        const char* display;  // null: not set
        const char* notice;   // null: none
    };
    const Case cases[] = {
        {"DISPLAY not set", false, nullptr, "the display could not be opened (DISPLAY is not set)"},
        {"DISPLAY without a server", false, unopenable.c_str(),
         "the display could not be opened (DISPLAY="},
        {"--headless, DISPLAY not set", true, nullptr, nullptr},
        {"--headless, DISPLAY without a server", true, unopenable.c_str(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The suite's own VU_DRIVER=headless would hide what a user sees.
        ChildEnvironment env;
        // DISPLAY is removed first and set again only where the case names one, so the display of
        // the desktop running the tests has no influence.
        env.Unset("VU_DRIVER").Unset("DISPLAY");
        if (c.display) {
            env.Set("DISPLAY", c.display);
        }
        std::vector<std::string> args = {"--no-audio",        "--seconds",     "0.1",
                                         "--plugin",          FAKE_ADDON_PATH, "--settings-dir",
                                         dir.File("settings")};
        if (c.headless) {
            args.push_back("--headless");
        }
        ASSERT_EQ(Run(args, env), 0) << Err();
        if (c.notice) {
            // Exactly one match is required, so both a missing notice and a repeated one fail.
            EXPECT_EQ(count_of(Err(), c.notice), 1u) << Err();
            EXPECT_EQ(count_of(Err(), "the meter is not visible"), 1u) << Err();
        } else {
            // In headless mode any mention of a display on stderr fails, not just the two notices
            // above.
            EXPECT_EQ(count_of(Err(), "display"), 0u) << Err();
        }
    }
}

}  // namespace
