#include "tests/e2e_prefs/Layout.h"

#include <cstdlib>
#include <sstream>

namespace e2e_prefs {

namespace {

bool numeric(const std::string& word, double* value) {
    char* end = nullptr;
    *value = strtod(word.c_str(), &end);
    return !word.empty() && end && *end == '\0';
}

}  // namespace

void Layout::Add(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string word; in >> word;) {
            words.push_back(word);
        }
        if (words.size() < 3) {
            continue;
        }
        std::vector<double> numbers;
        size_t end = words.size();
        double value = 0;
        while (end > 2 && numbers.size() < 4 && numeric(words[end - 1], &value)) {
            numbers.insert(numbers.begin(), value);
            --end;
        }
        std::string name = words[1];
        for (size_t i = 2; i < end; ++i) {
            name += " " + words[i];
        }
        fLines[words[0] + " " + name] = numbers;
    }
}

std::vector<double> Layout::Numbers(const std::string& kind, const std::string& name) const {
    auto it = fLines.find(kind + " " + name);
    return it == fLines.end() ? std::vector<double>() : it->second;
}

std::optional<Box> Layout::Find(const std::string& kind, const std::string& name, int originX,
                                int originY) const {
    std::vector<double> n = Numbers(kind, name);
    if (n.size() != 4) {
        return std::nullopt;
    }
    return Box{n[0] + originX, n[1] + originY, n[2] + originX, n[3] + originY};
}

std::optional<e2e::Geometry> viewable_window(e2e::XSession& session, const std::string& title) {
    e2e::RunResult info = session.Tool({"xwininfo", "-name", title});
    if (info.status != 0 || info.out.find("IsViewable") == std::string::npos) {
        return std::nullopt;
    }
    return session.WindowGeometry(title);
}

bool wait_viewable(e2e::XSession& session, const std::string& title, e2e::Geometry* geometry,
                   int timeoutMs) {
    return e2e::wait_until(
        [&] {
            auto found = viewable_window(session, title);
            if (found && geometry) {
                *geometry = *found;
            }
            return found.has_value();
        },
        timeoutMs);
}

bool wait_gone(e2e::XSession& session, const std::string& title, int timeoutMs) {
    return e2e::wait_until([&] { return !viewable_window(session, title); }, timeoutMs);
}

int count_color(const e2e::Shot& shot, const Box& box, unsigned rgb, int tolerance) {
    int width = int(box.right - box.left) + 1;
    int height = int(box.bottom - box.top) + 1;
    int all = width * height;
    return all - e2e::count_mismatches(
                     shot, int(box.left), int(box.top), width, height,
                     [rgb](int, int) { return rgb; }, tolerance);
}

int count_changed(const e2e::Shot& a, const e2e::Shot& b, const Box& box) {
    int changed = 0;
    for (int y = int(box.top); y <= int(box.bottom); ++y) {
        for (int x = int(box.left); x <= int(box.right); ++x) {
            if (x >= 0 && y >= 0 && x < a.width && y < a.height && x < b.width && y < b.height &&
                a.At(x, y) != b.At(x, y)) {
                ++changed;
            }
        }
    }
    return changed;
}

}  // namespace e2e_prefs
