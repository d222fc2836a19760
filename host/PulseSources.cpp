#include "host/PulseSources.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/timeval.h>

#include <algorithm>

namespace vuplay {

namespace {

constexpr pa_usec_t kAnswerTimeoutUsecs = 5 * PA_USEC_PER_SEC;

// A main loop and a context on it, freed in order however the query ends.
struct Connection {
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = nullptr;
    pa_time_event* deadline = nullptr;
    bool timedOut = false;

    ~Connection() {
        if (deadline) {
            pa_mainloop_get_api(loop)->time_free(deadline);
        }
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        pa_mainloop_free(loop);
    }

    // Runs the loop until `done` holds; false, and a message, when the
    // context fails or the server does not answer in time.
    template <typename Done>
    bool RunUntil(Done done, std::string* error) {
        while (!done()) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state)) {
                *error = std::string("cannot reach the sound server: ") +
                         pa_strerror(pa_context_errno(context));
                return false;
            }
            if (timedOut) {
                *error = "the sound server did not answer";
                return false;
            }
            if (pa_mainloop_iterate(loop, 1, nullptr) < 0) {
                *error = "the sound server's main loop failed";
                return false;
            }
        }
        return true;
    }
};

struct Answers {
    PulseSourceList list;
    std::string defaultSink;
    std::vector<std::string> monitorOf;  // beside list.sources: the sink each monitors
    bool serverDone = false;
    bool sourcesDone = false;
};

void on_server_info(pa_context*, const pa_server_info* info, void* userdata) {
    auto* answers = static_cast<Answers*>(userdata);
    if (info) {
        answers->defaultSink = info->default_sink_name ? info->default_sink_name : "";
        answers->list.defaultSource = info->default_source_name ? info->default_source_name : "";
    }
    answers->serverDone = true;
}

void on_source_info(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* answers = static_cast<Answers*>(userdata);
    if (eol != 0 || !info) {
        answers->sourcesDone = true;
        return;
    }
    PulseSource source;
    source.name = info->name ? info->name : "";
    source.description = info->description ? info->description : "";
    source.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
    answers->list.sources.push_back(source);
    answers->monitorOf.push_back(
        source.monitor && info->monitor_of_sink_name ? info->monitor_of_sink_name : "");
}

bool finished(pa_operation* operation) {
    return !operation || pa_operation_get_state(operation) != PA_OPERATION_RUNNING;
}

// Connects `connection` to `server`, with a deadline for every answer.
bool connect(Connection& connection, const char* server, std::string* error) {
    pa_mainloop_api* api = pa_mainloop_get_api(connection.loop);
    connection.context = pa_context_new(api, "vuplay");
    if (!connection.context) {
        *error = "cannot reach the sound server: out of memory";
        return false;
    }
    if (pa_context_connect(connection.context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        *error = std::string("cannot reach the sound server: ") +
                 pa_strerror(pa_context_errno(connection.context));
        return false;
    }
    timeval when{};
    pa_timeval_add(pa_gettimeofday(&when), kAnswerTimeoutUsecs);
    connection.deadline = api->time_new(
        api, &when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
            *static_cast<bool*>(userdata) = true;
        },
        &connection.timedOut);
    auto ready = [&] { return pa_context_get_state(connection.context) == PA_CONTEXT_READY; };
    return connection.RunUntil(ready, error);
}

// Runs until every operation has finished, then lets them go; false when
// the server failed or did not answer in time.
bool run_operations(Connection& connection, std::initializer_list<pa_operation*> operations,
                    std::string* error) {
    const bool answered = connection.RunUntil(
        [&] { return std::all_of(operations.begin(), operations.end(), finished); }, error);
    for (pa_operation* operation : operations) {
        if (operation && !finished(operation)) {
            pa_operation_cancel(operation);
        }
        if (operation) {
            pa_operation_unref(operation);
        }
    }
    return answered;
}

}  // namespace

std::optional<std::vector<PulseApp>> list_pulse_apps(const char* server, std::string* error) {
    Connection connection;
    if (!connect(connection, server, error)) {
        return std::nullopt;
    }
    struct Apps {
        std::vector<PulseApp> apps;
        std::vector<std::pair<uint32_t, std::string>> sinks;
        bool appsDone = false;
        bool sinksDone = false;
    } answers;
    pa_operation* inputs = pa_context_get_sink_input_info_list(
        connection.context,
        [](pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
            auto* apps = static_cast<Apps*>(userdata);
            if (eol != 0 || !info) {
                apps->appsDone = true;
                return;
            }
            apps->apps.push_back(app_of(*info));
        },
        &answers);
    pa_operation* sinks = pa_context_get_sink_info_list(
        connection.context,
        [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
            auto* apps = static_cast<Apps*>(userdata);
            if (eol != 0 || !info) {
                apps->sinksDone = true;
                return;
            }
            apps->sinks.emplace_back(info->index, info->name ? info->name : "");
        },
        &answers);
    if (!run_operations(connection, {inputs, sinks}, error)) {
        return std::nullopt;
    }
    if (!answers.appsDone || !answers.sinksDone) {
        *error = std::string("the sound server would not list what plays: ") +
                 pa_strerror(pa_context_errno(connection.context));
        return std::nullopt;
    }
    for (PulseApp& app : answers.apps) {
        for (const auto& [index, name] : answers.sinks) {
            if (index == app.sink) {
                app.sinkName = name;
            }
        }
    }
    return std::move(answers.apps);
}

std::optional<PulseSourceList> list_pulse_sources(const char* server, std::string* error) {
    Connection connection;
    if (!connect(connection, server, error)) {
        return std::nullopt;
    }
    Answers answers;
    pa_operation* serverInfo =
        pa_context_get_server_info(connection.context, on_server_info, &answers);
    pa_operation* sourceInfo =
        pa_context_get_source_info_list(connection.context, on_source_info, &answers);
    if (!run_operations(connection, {serverInfo, sourceInfo}, error)) {
        return std::nullopt;
    }
    if (!answers.serverDone || !answers.sourcesDone) {
        *error = std::string("the sound server would not list its sources: ") +
                 pa_strerror(pa_context_errno(connection.context));
        return std::nullopt;
    }
    for (size_t i = 0; i < answers.list.sources.size(); ++i) {
        if (!answers.defaultSink.empty() && answers.monitorOf[i] == answers.defaultSink) {
            answers.list.defaultMonitor = answers.list.sources[i].name;
        }
    }
    return std::move(answers.list);
}

std::string PulseSourceList::Resolve(const std::string& name) const {
    const std::string& meant = name == kDefaultMonitorName  ? defaultMonitor
                               : name == kDefaultSourceName ? defaultSource
                                                            : name;
    const bool known = std::any_of(sources.begin(), sources.end(),
                                   [&](const PulseSource& s) { return s.name == meant; });
    return known ? meant : std::string();
}

std::string PulseSourceList::Table(const std::string& indent) const {
    size_t nameWidth = 0;
    size_t descriptionWidth = 0;
    for (const PulseSource& source : sources) {
        nameWidth = std::max(nameWidth, source.name.size());
        descriptionWidth = std::max(descriptionWidth, source.description.size());
    }
    std::string table;
    for (const PulseSource& source : sources) {
        std::vector<std::string> marks;
        if (source.monitor) {
            marks.push_back("monitor");
        }
        if (source.name == defaultMonitor) {
            marks.push_back(kDefaultMonitorName);
        }
        if (source.name == defaultSource) {
            marks.push_back(kDefaultSourceName);
        }
        std::string line = indent + source.name;
        if (!marks.empty() || !source.description.empty()) {
            line += std::string(nameWidth - source.name.size() + 2, ' ') + source.description;
        }
        if (!marks.empty()) {
            line += std::string(descriptionWidth - source.description.size() + 2, ' ') + "[";
            for (size_t i = 0; i < marks.size(); ++i) {
                line += (i ? ", " : "") + marks[i];
            }
            line += "]";
        }
        table += line + "\n";
    }
    return table;
}

}  // namespace vuplay
