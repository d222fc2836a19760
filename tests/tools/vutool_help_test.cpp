// vutool asked what it is and what its commands take, and the exit status of
// a command line it cannot use.
#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "tests/tools/ToolRun.h"

namespace {

TEST(VutoolHelp, EveryCommandAnswersHelpWithItsUsageOnStdout) {
    TempDir dir;
    for (const char* command : {"levels", "frame", "settings"}) {
        for (const char* help : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(command) + " " + help);
            // Options before --help are not checked, and nothing is read or written.
            const ToolResult run = run_vutool(dir.path(), std::string(command) + " " + help);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out.rfind("usage: vutool " + std::string(command) + " ", 0), 0u)
                << run.out;
            EXPECT_NE(run.out.find("-h, --help"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("Exit status: 0 done, 1"), std::string::npos) << run.out;
            EXPECT_EQ(run.err, "");
        }
    }
}

// Every help reads in a terminal of 80 columns without a line wrapped.
TEST(VutoolHelp, EveryHelpFitsEightyColumns) {
    TempDir dir;
    for (const char* command :
         {"", "levels ", "frame ", "needles ", "render ", "settings ", "measure "}) {
        const ToolResult run = run_vutool(dir.path(), std::string(command) + "--help");
        ASSERT_EQ(run.status, 0) << command;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LE(line.size(), 79u) << command << ": " << line;
        }
    }
}

TEST(VutoolHelp, TheProgramListsItsCommandsAndItsVersion) {
    TempDir dir;
    const ToolResult help = run_vutool(dir.path(), "--help");
    EXPECT_EQ(help.status, 0);
    for (const char* command : {"\n  levels ", "\n  frame ", "\n  settings "}) {
        EXPECT_NE(help.out.find(command), std::string::npos) << help.out;
    }
    const ToolResult version = run_vutool(dir.path(), "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("vutool ") + VU_VERSION + "\n");
}

TEST(VutoolHelp, WrongCommandLinesExitTwoAndPointToHelp) {
    TempDir dir;
    const struct {
        const char* args;
        const char* said;
    } cases[] = {
        {"", "vutool: no command given\nusage: vutool COMMAND"},
        {"render-all x", "vutool: unknown command 'render-all'\n"},
        {"--verbose levels x.wav", "vutool: unknown option --verbose\n"},
        {"settings a b", "vutool settings: one file only; also given 'b'\nusage: vutool settings"},
        {"frame --left 0 --right 0", "vutool frame: option -o is required\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolResult run = run_vutool(dir.path(), c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind(c.said, 0), 0u) << run.err;
        EXPECT_NE(run.err.find("Try 'vutool"), std::string::npos) << run.err;
    }
    // After "--" a word is a file name, even one that reads as an option.
    const ToolResult named = run_vutool(dir.path(), "settings -- --help");
    EXPECT_EQ(named.status, 1);
    EXPECT_NE(named.err.find("cannot open --help"), std::string::npos) << named.err;
}

TEST(VutoolHelp, EveryOptionTakesBothBoundsItNamesAndNothingPastThem) {
    TempDir dir;
    struct Option {
        const char* name;
        const char* low;
        const char* high;
        const char* below;
        const char* above;
    };
    const Option meter[] = {
        {"--rise", "0.1", "1.5", "0.09", "1.51"},   {"--fall", "0.1", "1.5", "0.09", "1.51"},
        {"--gain", "0.1", "10", "0.0999", "10.01"}, {"--damping", "1", "25", "0", "26"},
        {"--redraw", "1", "5", "0", "6"},
    };
    struct Command {
        const char* words;  // before the option; the file read is missing
        std::vector<Option> options;
    };
    const Command commands[] = {
        {"levels", {meter[2], meter[3]}},
        {"needles", {std::begin(meter), std::end(meter)}},
        {"render -o out.mp4", {std::begin(meter), std::end(meter)}},
    };
    for (const Command& command : commands) {
        for (const Option& option : command.options) {
            for (const char* value : {option.low, option.high, option.below, option.above}) {
                const bool inside = value == option.low || value == option.high;
                SCOPED_TRACE(std::string(command.words) + " " + option.name + " " + value);
                const ToolResult run =
                    run_vutool(dir.path(), std::string(command.words) + " " + option.name + " " +
                                               value + " missing.wav");
                // Taken: the command goes on to find the file missing.
                EXPECT_EQ(run.status, inside ? 1 : 2) << run.err;
            }
        }
    }
}

}  // namespace
