#include "tools/vutool/RenderProgress.h"

#include <algorithm>

#include "host/Console.h"

namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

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
        std::fprintf(fOut, "\rvutool: rendering, %s elapsed\033[K",
                     vuplay::clock_text(elapsed).c_str());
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
        left = vuplay::clock_text(elapsed * (1.0 - done) / done);
    }
    std::fprintf(fOut, "\rvutool: %3d%% [%s] %s elapsed, %s left\033[K", int(done * 100),
                 bar.c_str(), vuplay::clock_text(elapsed).c_str(), left.c_str());
    std::fflush(fOut);
}
