// The sound server's sources, asked through libpulse's asynchronous API (the
// simple API cannot list): what `vuplay --list-sources` prints, and how the
// name given to --listen is checked and resolved before the input is opened.
//
// Two names stand for others, as pactl takes them: "@DEFAULT_MONITOR@", the
// monitor of the default output (what the desktop is playing), and
// "@DEFAULT_SOURCE@", the default input.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/audio/PulseApps.h"

namespace vuplay {

struct PulseSource {
    std::string name;
    std::string description;
    bool monitor = false;  // carries what a sink plays
};

struct PulseSourceList {
    static constexpr const char* kDefaultMonitorName = "@DEFAULT_MONITOR@";
    static constexpr const char* kDefaultSourceName = "@DEFAULT_SOURCE@";

    std::vector<PulseSource> sources;  // in the server's order
    std::string defaultMonitor;        // the default sink's monitor; empty without one
    std::string defaultSource;         // empty when the server names none

    // The source `name` means (a special name resolved), or empty when the
    // server has no such source.
    std::string Resolve(const std::string& name) const;
    // One line a source: name, description, and its marks in brackets
    // ("monitor", and the special names that stand for it), in columns.
    std::string Table(const std::string& indent = {}) const;
};

// Asks `server` (null: the default one; never started for this) for its
// sources, waiting at most a few seconds. Nothing, and a message, when it
// cannot be reached. Any thread; runs a main loop of its own.
std::optional<PulseSourceList> list_pulse_sources(const char* server, std::string* error);

// The streams applications play, in the server's order, each with its
// sink's name: what `vuplay --list-apps` prints. The same waiting and
// failures as list_pulse_sources.
std::optional<std::vector<PulseApp>> list_pulse_apps(const char* server, std::string* error);

}  // namespace vuplay
