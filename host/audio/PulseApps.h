// The streams applications play through the sound server (PulseAudio's sink
// inputs, PipeWire's pulse server's too), as `vuplay --list-apps` shows them
// and `--listen-app` picks one to meter.
#pragma once

#include <pulse/introspect.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vuplay {

struct PulseApp {
    uint32_t index = 0;       // the sink input
    std::string application;  // application.name
    std::string binary;       // application.process.binary
    long pid = -1;            // application.process.id; -1 when the stream does not say
    std::string media;        // media.name: the track, the tab
    uint32_t sink = 0;        // the sink it plays to
    std::string sinkName;     // that sink's name, where known
};

PulseApp app_of(const pa_sink_input_info& info);

// Whether `app` is what --listen-app asked for: a process id (digits), a
// name (the application's or its program's, any case), or a regular
// expression found in the application's name (any case).
bool app_matches(const PulseApp& app, const std::string& wanted);

// An empty reason when `wanted` can be matched; else why the regular
// expression is wrong.
std::string app_pattern_problem(const std::string& wanted);

// One line a stream: application, process id, media name, sink, in columns
// under a heading.
std::string apps_table(const std::vector<PulseApp>& apps);

}  // namespace vuplay
