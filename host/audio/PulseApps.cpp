#include "host/audio/PulseApps.h"

#include <pulse/proplist.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <regex>

namespace vuplay {

namespace {

std::string property(const pa_proplist* list, const char* key) {
    const char* value = list ? pa_proplist_gets(list, key) : nullptr;
    return value ? value : "";
}

bool all_digits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool same_name(const std::string& a, const std::string& b) {
    return !a.empty() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

PulseApp app_of(const pa_sink_input_info& info) {
    PulseApp app;
    app.index = info.index;
    app.application = property(info.proplist, PA_PROP_APPLICATION_NAME);
    if (app.application.empty() && info.name) {
        app.application = info.name;
    }
    app.binary = property(info.proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
    const std::string pid = property(info.proplist, PA_PROP_APPLICATION_PROCESS_ID);
    app.pid = all_digits(pid) ? std::strtol(pid.c_str(), nullptr, 10) : -1;
    app.media = property(info.proplist, PA_PROP_MEDIA_NAME);
    app.sink = info.sink;
    return app;
}

bool app_matches(const PulseApp& app, const std::string& wanted) {
    if (all_digits(wanted)) {
        return app.pid == std::strtol(wanted.c_str(), nullptr, 10);
    }
    if (same_name(app.application, wanted) || same_name(app.binary, wanted)) {
        return true;
    }
    if (!app_pattern_problem(wanted).empty()) {
        return false;
    }
    return std::regex_search(app.application,
                             std::regex(wanted, std::regex::ECMAScript | std::regex::icase));
}

std::string app_pattern_problem(const std::string& wanted) {
    if (all_digits(wanted)) {
        return {};
    }
    try {
        std::regex(wanted, std::regex::ECMAScript | std::regex::icase);
    } catch (const std::regex_error& error) {
        return error.what();
    }
    return {};
}

std::string apps_table(const std::vector<PulseApp>& apps) {
    std::vector<std::vector<std::string>> rows = {{"APPLICATION", "PID", "MEDIA", "SINK"}};
    for (const PulseApp& app : apps) {
        rows.push_back({app.application, app.pid < 0 ? "-" : std::to_string(app.pid), app.media,
                        app.sinkName.empty() ? std::to_string(app.sink) : app.sinkName});
    }
    std::vector<size_t> widths(4, 0);
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], row[c].size());
        }
    }
    std::string table;
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            if (c + 1 < row.size()) {
                line += std::string(widths[c] - row[c].size() + 2, ' ');
            }
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        table += line + "\n";
    }
    return table;
}

}  // namespace vuplay
