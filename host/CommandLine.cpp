#include "host/CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace vuplay {

namespace {

// "--name=value" splits into name and value; "--name" has no value.
struct Word {
    std::string_view name;
    std::optional<std::string_view> value;
};

Word split_word(std::string_view word) {
    const size_t equals = word.find('=');
    if (word.substr(0, 2) != "--" || equals == std::string_view::npos) {
        return {word, std::nullopt};
    }
    return {word.substr(0, equals), word.substr(equals + 1)};
}

std::optional<double> parse_seconds(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value) || value <= 0) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

ParsedCommandLine parse_command_line(int argc, const char* const* argv) {
    ParsedCommandLine result;
    Options& o = result.options;
    bool demo = false;
    bool listen = false;
    bool optionsEnded = false;
    auto fail = [&](std::string message) {
        result.ok = false;
        result.error = std::move(message);
        return result;
    };

    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (optionsEnded || word.empty() || word[0] != '-' || word == "-") {
            o.files.emplace_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const Word w = split_word(word);
        // The value of an option that needs one: after '=' or the next word.
        auto take_value = [&](std::string* out) -> bool {
            if (w.value) {
                *out = std::string(*w.value);
                return !out->empty();
            }
            if (i + 1 >= argc) {
                return false;
            }
            *out = argv[++i];
            return !out->empty();
        };
        auto needs_value = [&](std::string_view name) {
            return "option " + std::string(name) + " needs a value";
        };
        auto takes_none = [&](std::string_view name) {
            return "option " + std::string(name) + " takes no value";
        };

        if (w.name == "--demo" || w.name == "--headless" || w.name == "--no-audio" ||
            w.name == "--prefs" || w.name == "--help" || w.name == "-h") {
            if (w.value) {
                return fail(takes_none(w.name));
            }
            if (w.name == "--demo") {
                demo = true;
            } else if (w.name == "--headless") {
                o.headless = true;
            } else if (w.name == "--no-audio") {
                o.noAudio = true;
            } else if (w.name == "--prefs") {
                o.prefs = true;
            } else {
                o.help = true;
            }
        } else if (w.name == "--listen") {
            listen = true;
            // The source is optional: the next word is it unless it is an option.
            if (w.value) {
                o.listenSource = std::string(*w.value);
            } else if (i + 1 < argc && argv[i + 1][0] != '-' && argv[i + 1][0] != '\0') {
                o.listenSource = argv[++i];
            }
        } else if (w.name == "--settings-dir") {
            if (!take_value(&o.settingsDir)) {
                return fail(needs_value(w.name));
            }
        } else if (w.name == "--plugin") {
            if (!take_value(&o.pluginPath)) {
                return fail(needs_value(w.name));
            }
        } else if (w.name == "--snapshot") {
            if (!take_value(&o.snapshotPath)) {
                return fail(needs_value(w.name));
            }
        } else if (w.name == "--seconds") {
            std::string text;
            if (!take_value(&text)) {
                return fail(needs_value(w.name));
            }
            const std::optional<double> seconds = parse_seconds(text);
            if (!seconds) {
                return fail("option --seconds needs a positive number of seconds, not '" + text +
                            "'");
            }
            o.seconds = *seconds;
        } else {
            return fail("unknown option " + std::string(w.name));
        }
    }

    if (demo && listen) {
        return fail("--demo and --listen exclude each other");
    }
    if ((demo || listen) && !o.files.empty()) {
        return fail(std::string(demo ? "--demo" : "--listen") + " takes no FILE (got '" +
                    o.files.front() + "')");
    }
    o.mode = listen ? InputMode::Listen : o.files.empty() ? InputMode::Demo : InputMode::Files;
    result.ok = true;
    return result;
}

std::string usage_text() {
    return "Usage: vuplay [options] FILE...     play audio files through the VU meter\n"
           "       vuplay --demo                a built-in test signal (the default with no "
           "FILE)\n"
           "       vuplay --listen [SOURCE]     meter live input: by default what the desktop "
           "is\n"
           "                                    playing (the default sink's monitor)\n"
           "Options:\n"
           "  --settings-dir DIR   where the meter keeps its settings\n"
           "                       (default: $XDG_CONFIG_HOME/vu-meter or ~/.config/vu-meter)\n"
           "  --plugin PATH        another add-on file (default: vis_vu_meter.so beside "
           "vuplay)\n"
           "  --headless           no display: an in-memory screen (automatic without "
           "$DISPLAY)\n"
           "  --snapshot FILE.png  write the meter window's last frame on exit\n"
           "  --seconds S          stop after S seconds\n"
           "  --no-audio           play no sound, pace by the clock\n"
           "  --prefs              open the preferences window at start\n"
           "  --help               show this text\n"
           "Files: WAV, FLAC, Ogg Vorbis, Opus, MP3, AIFF and whatever libsndfile reads.\n";
}

}  // namespace vuplay
