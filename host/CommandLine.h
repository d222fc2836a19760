// vuplay's command line:
//
//   vuplay [options] FILE...        play audio files through the add-on
//   vuplay --demo                   the built-in test signal (the default with no FILE)
//   vuplay --listen [SOURCE]        meter live input (default: the default sink's monitor)
//     --settings-dir DIR  --plugin PATH  --headless  --snapshot FILE.png
//     --seconds S  --no-audio  --prefs  --help
//
// Options take their value as the next word or after '='; "--" ends the
// options. Parsing only reads the words: defaults that depend on the
// environment are filled in by the caller (see Paths.h).
#pragma once

#include <string>
#include <vector>

namespace vuplay {

enum class InputMode { Demo, Files, Listen };

struct Options {
    InputMode mode = InputMode::Demo;
    std::vector<std::string> files;
    std::string listenSource;  // empty: the default sink's monitor
    std::string settingsDir;   // empty: the default
    std::string pluginPath;    // empty: the add-on beside the executable
    bool headless = false;
    std::string snapshotPath;  // empty: none
    double seconds = 0;        // 0: no limit
    bool noAudio = false;
    bool prefs = false;
    bool help = false;
};

struct ParsedCommandLine {
    bool ok = false;
    Options options;
    std::string error;  // when !ok: one line, without the program name
};

// argv[0] is the program and is skipped.
ParsedCommandLine parse_command_line(int argc, const char* const* argv);

std::string usage_text();

}  // namespace vuplay
