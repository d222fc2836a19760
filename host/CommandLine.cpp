#include "host/CommandLine.h"

#include <cfloat>
#include <memory>

namespace vuplay {

cmdline::OptionParser command_line_parser(Options* o) {
    // Which input the words asked for, settled once all are read.
    struct Asked {
        bool demo = false;
        bool listen = false;
    };
    auto asked = std::make_shared<Asked>();

    cmdline::OptionParser parser("vuplay");
    parser.Synopsis("[options] FILE...", "play audio files through the VU meter")
        .Synopsis("--demo", "a built-in test signal (the default with no FILE)")
        .Synopsis("--listen [SOURCE]",
                  "meter live input: by default what the desktop is playing\n"
                  "(the default sink's monitor)")
        .WithVersion()
        .Switch("--demo", "play the built-in test signal", &asked->demo)
        .OptionalValue("--listen", "SOURCE",
                       "meter live input from the PulseAudio or PipeWire source SOURCE\n"
                       "(default: the default sink's monitor)",
                       [o, asked](const std::string& source) {
                           asked->listen = true;
                           o->listenSource = source;
                           return std::string();
                       })
        .Value("--settings-dir", "DIR",
               "where the meter keeps its settings\n"
               "(default: $XDG_CONFIG_HOME/vu-meter or ~/.config/vu-meter)",
               cmdline::store(&o->settingsDir))
        .Value("--plugin", "PATH", "another add-on file (default: vis_vu_meter.so beside vuplay)",
               cmdline::store(&o->pluginPath))
        .Switch("--headless",
                "no display: an in-memory screen, on purpose\n"
                "(also used, with a notice, when the display cannot be opened)",
                &o->headless)
        .Value("--snapshot", "FILE.png", "write the meter window's last frame on exit",
               cmdline::store(&o->snapshotPath))
        .Value("--seconds", "S", "stop after S seconds",
               [o](const std::string& text) {
                   double seconds = 0;
                   if (!cmdline::parse_number(text, 0, DBL_MAX, &seconds) || seconds <= 0) {
                       return std::string("needs a positive number of seconds");
                   }
                   o->seconds = seconds;
                   return std::string();
               })
        .Switch("--no-audio", "play no sound, pace by the clock", &o->noAudio)
        .Switch("--prefs", "open the preferences window at start", &o->prefs)
        .Operands("file", 0, -1, &o->files)
        .Finally([o, asked]() -> std::string {
            if (asked->demo && asked->listen) {
                return "--demo and --listen exclude each other";
            }
            if ((asked->demo || asked->listen) && !o->files.empty()) {
                return std::string(asked->demo ? "--demo" : "--listen") + " takes no FILE (got '" +
                       o->files.front() + "')";
            }
            o->mode = asked->listen      ? InputMode::Listen
                      : o->files.empty() ? InputMode::Demo
                                         : InputMode::Files;
            return {};
        })
        .Epilogue("Files: WAV, FLAC, Ogg Vorbis, Opus, MP3, AIFF and whatever libsndfile reads.");
    return parser;
}

ParsedCommandLine parse_command_line(int argc, const char* const* argv) {
    ParsedCommandLine parsed;
    const cmdline::OptionParser parser = command_line_parser(&parsed.options);
    parsed.result = parser.Parse(std::vector<std::string>(argv + 1, argv + argc));
    return parsed;
}

}  // namespace vuplay
