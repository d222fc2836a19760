#include "tools/vutool/RenderProgress.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

std::string clock_text(double seconds) {
    const long whole = std::lround(std::max(0.0, seconds));
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    }
    return text;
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
    const double elapsed = Elapsed();
    if (done < 0) {
        std::fprintf(fOut, "\rvutool: rendering, %s elapsed\033[K", clock_text(elapsed).c_str());
        std::fflush(fOut);
        return;
    }
    done = std::clamp(done, 0.0, 1.0);
    const int filled = int(done * kBarWidth);
    const std::string bar =
        std::string(size_t(filled), '#') + std::string(size_t(kBarWidth - filled), '.');
    // The first blocks say little about the rest: the loading of the
    // encoders weighs on them.
    std::string left = "--:--";
    if (done >= 0.02) {
        left = clock_text(elapsed * (1.0 - done) / done);
    }
    std::fprintf(fOut, "\rvutool: %3d%% [%s] %s elapsed, %s left\033[K", int(done * 100),
                 bar.c_str(), clock_text(elapsed).c_str(), left.c_str());
    std::fflush(fOut);
}
