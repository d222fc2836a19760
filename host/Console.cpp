#include "host/Console.h"

#include <locale.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <wchar.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cwchar>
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

// A character of a line: where it starts in the text and how many of the
// terminal's columns it takes.
struct Character {
    size_t start;
    int columns;
};

// The columns one character takes, as the C library's wcwidth says in a
// UTF-8 locale of its own (the program's locale may be "C"): 2 for an East
// Asian wide one, 0 for a combining mark; 1 where it cannot tell.
int columns_of(const char* bytes, size_t size) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (utf8 == locale_t(0)) {
        return 1;
    }
    const locale_t before = uselocale(utf8);
    std::mbstate_t state{};
    wchar_t wide = 0;
    const size_t used = std::mbrtowc(&wide, bytes, size, &state);
    const int width = used == size_t(-1) || used == size_t(-2) ? 1 : wcwidth(wide);
    uselocale(before);
    return width < 0 ? 1 : width;
}

// The characters of `text` (a UTF-8 lead byte with its continuation bytes),
// then its end with no columns.
std::vector<Character> characters_of(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            starts.push_back(i);
        }
    }
    starts.push_back(text.size());
    std::vector<Character> characters;
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        characters.push_back({starts[i], columns_of(&text[starts[i]], starts[i + 1] - starts[i])});
    }
    characters.push_back({text.size(), 0});
    return characters;
}

size_t columns_of(const std::vector<Character>& characters) {
    size_t columns = 0;
    for (const Character& c : characters) {
        columns += size_t(c.columns);
    }
    return columns;
}

// The bytes of the longest start of `text` that takes at most `columns`.
size_t start_within(const std::vector<Character>& characters, size_t columns) {
    size_t used = 0;
    size_t i = 0;
    while (i + 1 < characters.size() && used + size_t(characters[i].columns) <= columns) {
        used += size_t(characters[i].columns);
        ++i;
    }
    return characters[i].start;
}

// Where the longest end of `text` that takes at most `columns` begins.
size_t end_within(const std::vector<Character>& characters, size_t columns) {
    size_t used = 0;
    size_t i = characters.size() - 1;  // the end
    while (i > 0 && used + size_t(characters[i - 1].columns) <= columns) {
        --i;
        used += size_t(characters[i].columns);
    }
    return characters[i].start;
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
    const std::vector<Character> nameCharacters = characters_of(name);
    const size_t nameWidth = columns_of(nameCharacters);
    const size_t detailWidth = columns_of(characters_of(details));
    if (nameWidth + detailWidth <= room) {
        return name + details;
    }
    // Room for the ellipsis and a column on each side of it, or the details
    // go first.
    constexpr size_t kShortestName = 3;
    if (detailWidth + kShortestName > room) {
        const std::string line = name + details;
        return line.substr(0, start_within(characters_of(line), room));
    }
    const size_t keep = room - detailWidth - 1;  // columns of the name, besides "…"
    const size_t tail = keep / 2;
    const size_t head = keep - tail;
    return name.substr(0, start_within(nameCharacters, head)) + "\u2026" +
           name.substr(end_within(nameCharacters, tail)) + details;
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
