#include "host/Console.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace vuplay {

std::string clock_text(double seconds) {
    const long whole = long(std::floor(seconds < 0 ? 0 : seconds));
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    }
    return text;
}

std::string progress_line(const std::string& name, double elapsedSeconds, double totalSeconds,
                          bool paused) {
    std::string line = name + "  " + clock_text(elapsedSeconds);
    if (totalSeconds >= 0) {
        line += " / " + clock_text(totalSeconds);
    }
    if (paused) {
        line += "  paused";
    }
    return line;
}

Console::Console() : fTerminal(isatty(STDERR_FILENO) == 1) {}

void Console::Message(const std::string& text) {
    std::lock_guard lock(fLock);
    if (fProgressShown) {
        std::fputs("\r\033[K", stderr);
        fProgressShown = false;
    }
    std::fprintf(stderr, "vuplay: %s\n", text.c_str());
}

void Console::Progress(const std::string& line) {
    if (!fTerminal) {
        return;
    }
    std::lock_guard lock(fLock);
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    fProgressShown = true;
}

void Console::EndProgress() {
    std::lock_guard lock(fLock);
    if (fProgressShown) {
        std::fputc('\n', stderr);
        fProgressShown = false;
    }
}

}  // namespace vuplay
