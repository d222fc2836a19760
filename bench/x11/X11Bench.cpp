// The x11 driver's cost on a private Xvfb: handing one whole 300x100 frame
// over (through MIT-SHM and through plain XPutImage), as a ratio against
// copying the frame's 120000 bytes with memcpy (the drawing thread never
// waits for the server, so this is all it pays); and the CPU the whole
// process spends (display thread included) showing 30 frames a second, whole
// frames or only a needle-sized part of each, beside a second without frames.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "interface/Region.h"
#include "server/x11/X11Driver.h"
#include "tests/e2e/support/NoDisplayEvents.h"
#include "tests/e2e/support/XSession.h"

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 100;
constexpr size_t kBytes = size_t(kWidth) * kHeight * 4;

struct Window {
    e2e::NoDisplayEvents events;
    std::unique_ptr<server::x11::X11Driver> driver;
    // Two different frames; presenting them in turn changes every pixel
    // without spending time on drawing.
    std::vector<uint32> frames[2] = {std::vector<uint32>(size_t(kWidth) * kHeight, 0xff336699u),
                                     std::vector<uint32>(size_t(kWidth) * kHeight, 0xff996633u)};
    int current = 0;

    explicit Window(bool shm) {
        setenv("VU_X11_NO_SHM", shm ? "0" : "1", 1);
        driver.reset(server::x11::X11Driver::Open(&events));
        if (!driver) {
            return;
        }
        server::WindowDescription description;
        description.title = "bench";
        description.frame = BRect(10, 10, kWidth + 9, kHeight + 9);
        description.look = B_NO_BORDER_WINDOW_LOOK;
        driver->CreateWindow(1, description);
        driver->ShowWindow(1, true);
        Present(BRect(0, 0, kWidth - 1, kHeight - 1));
    }
    void Change() { current ^= 1; }
    void Present(BRect part) {
        PixelSpan span{reinterpret_cast<uint8*>(frames[current].data()), kWidth, kHeight,
                       kWidth * 4};
        dirty.Set(part);
        driver->Present(1, span, dirty);
    }

    BRegion dirty;
};

constexpr BRect kWholeFrame(0, 0, kWidth - 1, kHeight - 1);
// About what a moving needle changes in a frame.
constexpr BRect kNeedlePart(60, 15, 90, 95);

double seconds_now(clockid_t clock) {
    timespec now = {};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The reference: copying one frame's bytes, in seconds a copy.
double memcpy_seconds() {
    std::vector<char> from(kBytes, 1);
    std::vector<char> to(kBytes);
    constexpr int kCopies = 4000;
    double start = seconds_now(CLOCK_MONOTONIC);
    for (int i = 0; i < kCopies; ++i) {
        from[size_t(i) % kBytes] = char(i);
        memcpy(to.data(), from.data(), kBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    return (seconds_now(CLOCK_MONOTONIC) - start) / kCopies;
}

void BM_HandOverOneFrame(benchmark::State& state) {
    Window window(state.range(0) != 0);
    if (!window.driver) {
        state.SkipWithError("no X display");
        return;
    }
    if (state.range(0) != 0 && !window.driver->UsesShm()) {
        state.SkipWithError("MIT-SHM is not usable on this display");
        return;
    }
    double reference = memcpy_seconds();
    double start = seconds_now(CLOCK_MONOTONIC);
    for (auto _ : state) {
        window.Change();
        window.Present(kWholeFrame);  // returns once the surface has its copy
    }
    double each = (seconds_now(CLOCK_MONOTONIC) - start) / double(state.iterations());
    state.counters["memcpy_us"] = reference * 1e6;
    state.counters["x_memcpy"] = each / reference;
    state.SetLabel(state.range(0) ? "MIT-SHM" : "XPutImage");
}
BENCHMARK(BM_HandOverOneFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

enum class Frames { kWhole, kNeedle, kNone };

// CPU seconds this process spends presenting 30 frames a second for one
// second; no frames at all is the cost of the pacing loop alone (subtracted
// from the others).
double cpu_for_a_second(Window& window, Frames frames) {
    double cpuStart = seconds_now(CLOCK_PROCESS_CPUTIME_ID);
    auto next = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 30; ++frame) {
        if (frames != Frames::kNone) {
            window.Change();
            window.Present(frames == Frames::kWhole ? kWholeFrame : kNeedlePart);
        }
        next += std::chrono::microseconds(33333);
        std::this_thread::sleep_until(next);  // the 30 Hz pace of the window
    }
    return seconds_now(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
}

void BM_WindowCpu(benchmark::State& state) {
    Window window(true);
    if (!window.driver) {
        state.SkipWithError("no X display");
        return;
    }
    double whole = 0;
    double needle = 0;
    double pacing = 0;
    for (auto _ : state) {
        pacing = cpu_for_a_second(window, Frames::kNone);
        whole = std::max(0.0, cpu_for_a_second(window, Frames::kWhole) - pacing);
        needle = std::max(0.0, cpu_for_a_second(window, Frames::kNeedle) - pacing);
    }
    state.counters["pacing_cpu_ms_per_s"] = pacing * 1e3;
    state.counters["whole_cpu_ms_per_s"] = whole * 1e3;
    state.counters["needle_cpu_ms_per_s"] = needle * 1e3;
    state.counters["needle_over_whole"] = whole > 0 ? needle / whole : 0;
}
BENCHMARK(BM_WindowCpu)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

// Runs on a private Xvfb; without one the benchmarks are skipped.
int main(int argc, char** argv) {
    std::string why;
    auto session = e2e::XSession::Start({}, &why);
    if (!session) {
        fprintf(stderr, "x11_bench: skipped: %s\n", why.c_str());
        return 0;
    }
    setenv("DISPLAY", session->DisplayName().c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
