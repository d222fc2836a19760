// The meter's place as a settings file holds it, read with vutool: "X,Y"
// ("," when the file has none).
#pragma once

#include <sstream>
#include <string>

#include "tests/e2e/support/Process.h"

namespace e2e {

inline std::string saved_place(const std::string& vutool, const std::string& settingsFile) {
    RunResult shown = run({vutool, "settings", settingsFile});
    std::string left;
    std::string top;
    std::istringstream lines(shown.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("window_left ", 0) == 0) {
            left = line.substr(12);
        } else if (line.rfind("window_top ", 0) == 0) {
            top = line.substr(11);
        }
    }
    return left + "," + top;
}

}  // namespace e2e
