#include "tools/vutool/Arguments.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

std::string Arguments::Next() {
    std::string arg = fArgs[fNext++];
    fHasInlineValue = false;
    const size_t equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
        fInlineValue = arg.substr(equals + 1);
        fHasInlineValue = true;
        arg.resize(equals);
    }
    return arg;
}

bool Arguments::Value(std::string* value) {
    if (fHasInlineValue) {
        fHasInlineValue = false;
        *value = fInlineValue;
        return true;
    }
    if (fNext >= fArgs.size()) {
        return false;
    }
    *value = fArgs[fNext++];
    return true;
}

bool parse_number(const std::string& text, double low, double high, double* value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) {
        return false;  // strtod and strtol would skip leading blanks
    }
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed) || parsed < low || parsed > high) {
        return false;
    }
    *value = parsed;
    return true;
}

bool parse_integer(const std::string& text, long low, long high, long* value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) {
        return false;  // strtod and strtol would skip leading blanks
    }
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    *value = parsed;
    return true;
}

bool parse_colour(const std::string& text, unsigned char rgb[3]) {
    size_t start = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const size_t comma = text.find(',', start);
        if ((channel < 2) != (comma != std::string::npos)) {
            return false;  // exactly two commas
        }
        const std::string part =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        long byte = 0;
        if (!parse_integer(part, 0, 255, &byte)) {
            return false;
        }
        rgb[channel] = static_cast<unsigned char>(byte);
        start = comma + 1;
    }
    return true;
}
