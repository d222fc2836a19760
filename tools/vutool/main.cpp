// vutool: the meter's own code at the command line, for users and skin authors.
#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include "host/OptionParser.h"
#include "host/StandardOutput.h"
#include "tools/vutool/Commands.h"

namespace {

struct Command {
    const char* name;
    int (*run)(const std::vector<std::string>& args);
    const char* summary;
};

const Command kCommands[] = {
    {"levels", levels_command, "the meter's level detector over an audio file, a line a block"},
    {"frame", frame_command, "one frame of the meter, as a PNG file"},
    {"needles", needles_command, "the needles' path while the meter plays a file, a line a step"},
    {"render", render_command,
     "a video of the meter playing a file (.mp4 .webm .mkv .mov .gif, %d.png)"},
    {"settings", settings_command, "each field of a settings file, one a line"},
    {"measure", measure_command,
     "a standard meter type's figures against its standard's requirements"},
};

}  // namespace

int main(int argc, char** argv) {
    cmdline::check_standard_output_at_exit("vutool");
    // A file-size limit makes a write fail ("File too large"), which each
    // command reports and cleans up after, rather than killing the process
    // with its temporaries left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> words;
    std::vector<std::pair<std::string, std::string>> rows;
    for (const Command& command : kCommands) {
        rows.emplace_back(command.name, command.summary);
    }
    cmdline::OptionParser parser("vutool");
    parser.Synopsis("COMMAND [options] [ARGS]")
        .Description("The meter's own code at the command line, for users and skin authors.")
        .Section("Commands", std::move(rows))
        .WithVersion()
        .Operands("command", 1, -1, &words)
        .StopAtFirstOperand()
        .Epilogue("'vutool COMMAND --help' describes a command and its options.");
    if (const std::optional<int> status = parser.Handle({argv + 1, argv + argc})) {
        return *status;
    }
    const std::vector<std::string> args(words.begin() + 1, words.end());
    for (const Command& command : kCommands) {
        if (words.front() == command.name) {
            return command.run(args);
        }
    }
    return parser.UsageError("unknown command '" + words.front() + "'");
}
