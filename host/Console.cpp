#include "host/Console.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>

namespace vuplay {

namespace {

// Raised by SIGWINCH, taken by the main thread's next redraw.
std::atomic<bool> gResized{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set in a signal handler");

extern "C" void on_resize(int) {
    gResized.store(true, std::memory_order_relaxed);
}

int terminal_columns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) {
        return 0;
    }
    return size.ws_col;
}

// Where each character of `text` starts, and its end: a character is a
// UTF-8 lead byte with its continuation bytes.
std::vector<size_t> character_starts(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            starts.push_back(i);
        }
    }
    starts.push_back(text.size());
    return starts;
}

}  // namespace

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

std::string progress_details(double elapsedSeconds, double totalSeconds, bool paused) {
    std::string details = "  " + clock_text(elapsedSeconds);
    if (totalSeconds >= 0) {
        details += " / " + clock_text(totalSeconds);
    }
    if (paused) {
        details += "  paused";
    }
    return details;
}

std::string fit_line(const std::string& name, const std::string& details, int columns) {
    if (columns <= 0) {
        return name + details;
    }
    const size_t room = size_t(columns - 1);
    const std::vector<size_t> nameStarts = character_starts(name);
    const std::vector<size_t> detailStarts = character_starts(details);
    const size_t nameWidth = nameStarts.size() - 1;
    const size_t detailWidth = detailStarts.size() - 1;
    if (nameWidth + detailWidth <= room) {
        return name + details;
    }
    // Room for the ellipsis and a character on each side of it, or the
    // details go first.
    constexpr size_t kShortestName = 3;
    if (detailWidth + kShortestName > room) {
        const std::string line = name + details;
        const std::vector<size_t> starts = character_starts(line);
        return line.substr(0, starts[std::min(room, starts.size() - 1)]);
    }
    const size_t keep = room - detailWidth - 1;  // characters of the name, besides "…"
    const size_t tail = keep / 2;
    const size_t head = keep - tail;
    return name.substr(0, nameStarts[head]) + "\u2026" + name.substr(nameStarts[nameWidth - tail]) +
           details;
}

Console::Console() : fTerminal(isatty(STDERR_FILENO) == 1) {
    if (!fTerminal) {
        return;
    }
    fColumns = terminal_columns();
    struct sigaction action {};
    action.sa_handler = on_resize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
}

Console::~Console() {
    if (fTerminal) {
        signal(SIGWINCH, SIG_DFL);
    }
}

int Console::Columns() {
    std::lock_guard lock(fLock);
    if (gResized.exchange(false, std::memory_order_relaxed)) {
        fColumns = terminal_columns();
    }
    return fColumns;
}

void Console::Message(const std::string& text) {
    std::lock_guard lock(fLock);
    if (fProgressShown) {
        std::fputs("\r\033[K", stderr);
        fProgressShown = false;
    }
    std::fprintf(stderr, "vuplay: %s\n", text.c_str());
}

void Console::Notice(const std::string& text) {
    Message(text);
    if (fTerminal) {
        return;
    }
    std::call_once(fDesktopMade, [this] { fDesktop = std::make_unique<DesktopNotifier>(); });
    fDesktop->Post(text);
}

void Console::Progress(const std::string& name, const std::string& details) {
    if (!fTerminal) {
        return;
    }
    const std::string line = fit_line(name, details, Columns());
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
