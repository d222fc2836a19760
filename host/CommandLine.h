// vuplay's command line:
//
//   vuplay [options] FILE...        play audio files through the add-on
//   vuplay --demo                   the built-in test signal (the default with no FILE)
//   vuplay --listen [SOURCE]        meter live input (default: the default sink's monitor)
//   vuplay --jack [--connect PORT_L,PORT_R]   meter JACK ports
//   vuplay --list-sources           the sound server's sources, for --listen
//   vuplay --listen-app NAME|PID|REGEX   meter one application's stream
//   vuplay --list-apps              what applications play, for --listen-app
//     --settings-dir DIR  --plugin PATH  --headless  --x11  --snapshot FILE.png  -y
//     --seconds S  --no-audio  --prefs  --scale N  --meter TYPE
//     --reference DBFS  --peak-lamp on|off  --help  --version
//
// The words are read by the shared option parser (OptionParser.h). Parsing
// only reads them: defaults that depend on the environment are filled in by
// the caller (see Paths.h).
#pragma once

#include <string>
#include <vector>

#include "host/OptionParser.h"
#include "plugin/MeterOverride.h"

namespace vuplay {

enum class InputMode { Demo, Files, Listen, Jack };

struct Options {
    InputMode mode = InputMode::Demo;
    std::vector<std::string> files;
    std::string listenSource;  // empty: the default sink's monitor
    std::string listenApp;     // not empty (with InputMode::Listen): that application alone
    // What feeds the JACK inputs (names or patterns); both empty: the first
    // physical capture ports. One port given feeds both.
    std::string jackLeft;
    std::string jackRight;
    std::string settingsDir;  // empty: the default
    std::string pluginPath;   // empty: the add-on beside the executable
    bool headless = false;
    bool x11 = false;          // XWayland on a Wayland desktop
    std::string snapshotPath;  // empty: none
    bool overwrite = false;    // -y: the snapshot may replace a file
    double seconds = 0;        // 0: no limit
    bool noAudio = false;
    bool prefs = false;
    float scale = 0;           // 1 to 4 in quarters; 0: as the display suggests
    int offsetMs = 0;          // -500 to 500: every block is shown this much later
    bool listSources = false;  // list them and exit
    bool listApps = false;     // list what plays and exit
    // The meter type and its settings, written into the settings file
    // before the add-on starts (kept there, as the Meter tab keeps them).
    MeterOverride meter;
};

// The parser of vuplay's options, storing what it reads into *options,
// which must outlive it.
cmdline::OptionParser command_line_parser(Options* options);

struct ParsedCommandLine {
    cmdline::ParseResult result;
    Options options;
};

// "L,R" into its two ports, or "P" into P twice; false for anything else
// (an empty side, a third port).
bool split_port_pair(const std::string& text, std::string* left, std::string* right);

// argv[0] is the program and is skipped.
ParsedCommandLine parse_command_line(int argc, const char* const* argv);

}  // namespace vuplay
