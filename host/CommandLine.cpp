#include "host/CommandLine.h"

#include <cmath>

#include <cfloat>
#include <memory>

#include "host/audio/PulseApps.h"

#include "translation/PngEncoder.h"

namespace vuplay {

cmdline::OptionParser command_line_parser(Options* o) {
    // Which input the words asked for, settled once all are read.
    struct Asked {
        bool demo = false;
        bool listen = false;
        bool jack = false;
        bool listenApp = false;
        std::string connect;
    };
    auto asked = std::make_shared<Asked>();

    cmdline::OptionParser parser("vuplay");
    parser.Synopsis("[options] FILE...", "play audio files through the VU meter")
        .Synopsis("--demo", "a built-in test signal (the default with no FILE)")
        .Synopsis("--listen [SOURCE]",
                  "meter live input: by default what the desktop is playing\n"
                  "(the default sink's monitor)")
        .Synopsis("--jack [--connect PORT_L,PORT_R]",
                  "meter JACK ports: by default the first two\n"
                  "physical capture ports")
        .Synopsis("--list-sources", "the sources --listen can meter")
        .Synopsis("--listen-app NAME|PID|REGEX",
                  "meter one application's stream alone, and its next ones")
        .Synopsis("--list-apps", "what applications play, for --listen-app")
        .WithVersion()
        .Switch("--demo", "play the built-in test signal", &asked->demo)
        .OptionalValue("--listen", "SOURCE",
                       "meter live input from the PulseAudio or PipeWire source SOURCE\n"
                       "(default: @DEFAULT_MONITOR@, the default output's monitor;\n"
                       "@DEFAULT_SOURCE@ is the default input)",
                       [o, asked](const std::string& source) {
                           asked->listen = true;
                           o->listenSource = source;
                           return std::string();
                       })
        .Value("--listen-app", "NAME|PID|REGEX",
               "meter what one application plays, alone: by its name (or its\n"
               "program's), its process id, or a regular expression found in\n"
               "its name; follows it to its next stream, the needles at rest while\n"
               "it plays nothing",
               [o, asked](const std::string& app) {
                   if (app.empty()) {
                       return std::string("needs an application's name, process id or pattern");
                   }
                   if (const std::string problem = app_pattern_problem(app); !problem.empty()) {
                       // The parser adds the value: ", not '(mpv'".
                       return "must be a name, a process id or a regular expression (" + problem +
                              ")";
                   }
                   asked->listenApp = true;
                   o->listenApp = app;
                   return std::string();
               })
        .Switch("--list-apps",
                "list the streams applications play: application, process id,\n"
                "media name and sink",
                &o->listApps)
        .Switch("--jack", "meter two JACK ports as the client \"vu-meter\"", &asked->jack)
        .Value("--connect", "PORT_L,PORT_R",
               "with --jack: the ports to meter, by name or by a regular expression\n"
               "(the first match); one PORT feeds both sides",
               cmdline::store(&asked->connect))
        .Switch("--list-sources",
                "list the sound server's sources: name, description, monitors\n"
                "and the defaults marked",
                &o->listSources)
        .Value("--settings-dir", "DIR",
               "where the meter keeps its settings\n"
               "(default: $XDG_CONFIG_HOME/vu-meter or ~/.config/vu-meter)",
               cmdline::store(&o->settingsDir))
        .Value("--plugin", "PATH",
               "another add-on file (default: vis_vu_meter.so beside vuplay,\n"
               "else in " VU_ADDON_DIR_FROM_BIN "/ from vuplay's directory)",
               cmdline::store(&o->pluginPath))
        .Switch("--headless",
                "no display: an in-memory screen, on purpose\n"
                "(also used, with a notice, when the display cannot be opened)",
                &o->headless)
        .Switch("--x11",
                "on a Wayland desktop, show the meter through XWayland\n"
                "instead of as a Wayland window",
                &o->x11)
        .Value("--snapshot", "FILE.png", "write the meter window's last frame on exit",
               cmdline::store(&o->snapshotPath))
        .WithOverwrite(&o->overwrite)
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
        .Value("--scale", "S",
               "draw the meter S times larger, 1 to 4 in steps of 0.25 (default:\n"
               "GDK_SCALE where it is set, else from the X resources' Xft.dpi over 96,\n"
               "1.25 at 120 up to 2 at 192 or more)",
               [o](const std::string& text) {
                   double scale = 0;
                   if (!cmdline::parse_number(text, 1, 4, &scale) ||
                       scale * 4 != std::floor(scale * 4)) {
                       return std::string("must be a number from 1 to 4 in steps of 0.25");
                   }
                   o->scale = float(scale);
                   return std::string();
               })
        .Value(
            "--offset", "MS",
            "show every block MS milliseconds later (earlier when negative),\n"
            "-500 to 500: the latency no sound server reports, such as a\n"
            "speaker's own (the sink's reported latency is already allowed for)",
            [o](const std::string& text) {
                long offset = 0;
                if (!cmdline::parse_integer(text, -500, 500, &offset)) {
                    return std::string("must be a whole number of milliseconds from -500 to 500");
                }
                o->offsetMs = int(offset);
                return std::string();
            })
        .Value("--meter", "TYPE",
               "the meter type: " + meter_type_names() +
                   "\n(kept in the settings, as the "
                   "preferences' Meter tab keeps it)",
               [o](const std::string& text) {
                   const std::optional<int> code = meter_type_code(text);
                   if (!code) {
                       return "must be " + meter_type_names();
                   }
                   o->meter.meter_type = *code;
                   return std::string();
               })
        .Value("--reference", "DBFS",
               "the dBFS of a sine that reads the type's alignment mark, -24 to -8",
               [o](const std::string& text) {
                   long reference = 0;
                   if (!cmdline::parse_integer(text, -24, -8, &reference)) {
                       return std::string("must be a whole number of dBFS from -24 to -8");
                   }
                   o->meter.reference_dbfs = int(reference);
                   return std::string();
               })
        .Value("--peak-lamp", "on|off", "the peak lamp on each dial",
               [o](const std::string& text) {
                   if (text != "on" && text != "off") {
                       return std::string("must be on or off");
                   }
                   o->meter.peak_lamp = text == "on";
                   return std::string();
               })
        .Operands("file", 0, -1, &o->files)
        .Finally([o, asked]() -> std::string {
            if (!o->snapshotPath.empty() && !is_png_name(o->snapshotPath)) {
                return "--snapshot takes a .png name, not '" + o->snapshotPath + "'";
            }
            const bool input_asked = asked->demo || asked->listen || asked->listenApp ||
                                     asked->jack || !o->files.empty();
            if (o->listSources && (input_asked || o->listApps)) {
                return "--list-sources takes no input to play";
            }
            if (o->listApps && input_asked) {
                return "--list-apps takes no input to play";
            }
            if (int(asked->demo) + int(asked->listen) + int(asked->listenApp) + int(asked->jack) >
                1) {
                return "--demo, --listen, --listen-app and --jack exclude each other";
            }
            const char* input = asked->demo        ? "--demo"
                                : asked->listen    ? "--listen"
                                : asked->listenApp ? "--listen-app"
                                : asked->jack      ? "--jack"
                                                   : nullptr;
            if (input && !o->files.empty()) {
                return std::string(input) + " takes no FILE (got '" + o->files.front() + "')";
            }
            if (!asked->connect.empty()) {
                if (!asked->jack) {
                    return "--connect goes with --jack";
                }
                if (!split_port_pair(asked->connect, &o->jackLeft, &o->jackRight)) {
                    return "--connect takes PORT_L,PORT_R or one PORT, not '" + asked->connect +
                           "'";
                }
            }
            o->mode = asked->listen || asked->listenApp ? InputMode::Listen
                      : asked->jack                     ? InputMode::Jack
                      : o->files.empty()                ? InputMode::Demo
                                                        : InputMode::Files;
            return {};
        })
        .Epilogue(
            "Keys, when standard input is a terminal:\n"
            "  space         pause or resume\n"
            "  n, Enter      the next file\n"
            "  left, right   seek 5 seconds back or forward\n"
            "  q             quit, saving the settings, as Ctrl+C does\n"
            "\n"
            "Files: WAV, FLAC, Ogg Vorbis, Opus, MP3, AIFF and whatever libsndfile reads;\n"
            "then AAC and ALAC (.m4a), WMA and whatever FFmpeg reads. FILE - is standard\n"
            "input, in any format FFmpeg recognises (ffmpeg ... -f wav - | vuplay -).");
    return parser;
}

bool split_port_pair(const std::string& text, std::string* left, std::string* right) {
    const size_t comma = text.find(',');
    *left = text.substr(0, comma);
    *right = comma == std::string::npos ? *left : text.substr(comma + 1);
    return !left->empty() && !right->empty() && right->find(',') == std::string::npos;
}

ParsedCommandLine parse_command_line(int argc, const char* const* argv) {
    ParsedCommandLine parsed;
    const cmdline::OptionParser parser = command_line_parser(&parsed.options);
    parsed.result = parser.Parse(std::vector<std::string>(argv + 1, argv + argc));
    return parsed;
}

}  // namespace vuplay
