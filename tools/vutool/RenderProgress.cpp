#include "tools/vutool/RenderProgress.h"

#include <sys/ioctl.h>

#include <algorithm>

#include "host/Console.h"

namespace {

constexpr int kBarWidth = 30;
constexpr int kNarrowestBar = 5;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// The columns of the terminal `out` is on; 0 when unknown.
int columns_of(FILE* out) {
    winsize size{};
    return ioctl(fileno(out), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

}  // namespace

std::string render_progress_line(double done, double elapsed, int columns) {
    const int most = columns > 1 ? columns - 1 : 0;  // 0: no limit
    const auto fits = [most](const std::string& line) {
        return most == 0 || int(line.size()) <= most;
    };
    std::string line;
    if (done < 0) {
        line = "vutool: rendering, " + vuplay::clock_text(elapsed) + " elapsed";
    } else {
        done = std::clamp(done, 0.0, 1.0);
        char head[32];
        std::snprintf(head, sizeof head, "vutool: %3d%%", int(done * 100));
        // The first blocks say little about the rest: the loading of the
        // encoders weighs on them.
        const std::string left =
            done >= 0.02 ? vuplay::clock_text(elapsed * (1.0 - done) / done) : "--:--";
        const std::string spent = vuplay::clock_text(elapsed) + " elapsed";
        const std::string tail = spent + ", " + left + " left";
        // The bar as wide as the line leaves it (counted with the widest
        // estimate, so that it keeps its width as the estimate changes), at
        // most its own width.
        const int room = most == 0 ? kBarWidth
                                   : most - int(std::string(head).size() + 4 + spent.size() + 2 +
                                                std::max<size_t>(left.size(), 5) + 5);
        const int width = std::min(kBarWidth, room);
        if (width >= kNarrowestBar) {
            const int filled = int(done * width);
            line = std::string(head) + " [" + std::string(size_t(filled), '#') +
                   std::string(size_t(width - filled), '.') + "] " + tail;
        } else if (fits(std::string(head) + " " + tail)) {
            line = std::string(head) + " " + tail;
        } else if (fits(std::string(head) + " " + spent)) {
            line = std::string(head) + " " + spent;
        } else {
            line = head;
        }
    }
    if (!fits(line)) {
        line.resize(size_t(most));
    }
    return line;
}

RenderProgress::RenderProgress(FILE* out)
    : fOut(out), fStart(std::chrono::steady_clock::now()), fLastDrawn(fStart) {}

double RenderProgress::Elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - fStart).count();
}

void RenderProgress::Update(double done) {
    const auto now = std::chrono::steady_clock::now();
    if (fDrawn && now - fLastDrawn < kRedrawInterval) {
        return;
    }
    fLastDrawn = now;
    Draw(done);
}

void RenderProgress::Finish() {
    Draw(1.0);
    std::fputc('\n', fOut);
    std::fflush(fOut);
}

void RenderProgress::Draw(double done) {
    fDrawn = true;
    const std::string line = render_progress_line(done, Elapsed(), columns_of(fOut));
    std::fprintf(fOut, "\r%s\033[K", line.c_str());
    std::fflush(fOut);
}
