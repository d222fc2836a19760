// How long the player's audio thread spends in Render, block by block, with
// the meter on a real X server (a private Xvfb; skipped without one). A
// thread of its own calls Render at real-time pace, 1024 frames at 44.1 kHz
// a block, with a music-like signal that keeps the needles moving, as the
// player does; every third block draws a frame (the default redraw
// interval). It records each block's time in Render, apart for blocks that
// drew a frame and blocks that did not, and counts the allocations made on
// that thread while in Render (there should be none).
//
// The references, measured on the same thread in the same run and timed the
// same way: an empty stretch after every block (the floor of the clock
// reads), and, half a block after each block, when the thread wakes again
// from a sleep as long as the one before a block, one of three in turn:
// - wake: waking a sleeping thread through an eventfd, the least that
//   handing a frame to another thread costs on this machine (a drawing
//   block wakes the display thread so);
// - idle_ref: the least a block that draws nothing must cost: the block's
//   bytes summed (|x|, vectorised) as their first touch after the wake-up,
//   from a copy of the signal that Render never reads, so they are as cold
//   as the block Render got;
// - draw_ref: the least a drawing block must cost: one frame's 120000 bytes
//   copied, then the eventfd wake.
// The turns follow the blocks' index so that each of the three falls before
// drawing and non-drawing blocks alike.
//
//   VU_LATENCY_BLOCKS=N   blocks to play (default 1500, about 35 seconds)
//   VU_LATENCY_SCALE=N    shows the meter N times larger (1 to 4, default 1),
//                         as vuplay --scale N does
//
// Counters: draw_p50_us, draw_p99_us, draw_p999_us, draw_max_us (blocks that
// drew), idle_p50_us ... idle_max_us (blocks that did not), floor_p999_us,
// wake_p50_us ... wake_max_us, draw_ref_p50_us ... and idle_ref_p50_us ...
// (the references above, the same percentiles), draw_vs_ref_p50 ...
// draw_vs_ref_p999 and idle_vs_ref_p50 ... (each percentile over its
// reference's),
// allocations (on the Render thread, in Render; -1 where not counted: the
// sanitizer builds keep their own allocator). The first second is played
// first and left out of all of these (the first frames make the window's
// buffers); warmup_allocations counts what Render allocated then.
//
//   VU_RENDER_CPU=N       pins the Render thread alone to CPU N, leaving the
//                         X server and the display thread to the others (run
//                         without taskset); under taskset they all share.
//   VU_RENDER_FIFO=1      runs the Render thread in SCHED_FIFO (where allowed),
//                         so that other programs on its CPU do not delay it.
#include <benchmark/benchmark.h>
#include <execinfo.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "meter/VUMeter.h"
#include "meter/VUView.h"
#include "plugin/VUPlugin.h"
#include "server/Server.h"
#include "support/Relaxed.h"
#include "tests/e2e/support/XSession.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VU_COUNT_ALLOCATIONS 0
#else
#define VU_COUNT_ALLOCATIONS 1
#endif

// ---- allocations on the Render thread ---------------------------------
//
// Every allocation of the process goes through these (operator new calls
// malloc); only those made while the Render thread is inside Render count.

namespace {

__attribute__((tls_model("initial-exec"))) thread_local bool counting = false;
std::atomic<long> allocations{0};

[[maybe_unused]] void count_one() {
    if (counting) {
        allocations.fetch_add(1, std::memory_order_relaxed);
        if (getenv("VU_LATENCY_TRACE")) {
            void* frames[24];
            const int depth = backtrace(frames, 24);
            backtrace_symbols_fd(frames, depth, 2);
            write(2, "--\n", 3);
        }
    }
}

}  // namespace

#if VU_COUNT_ALLOCATIONS
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) {
    count_one();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    count_one();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
    count_one();
    return __libc_realloc(pointer, size);
}
void* memalign(size_t alignment, size_t size) {
    count_one();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    count_one();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    count_one();
    *out = __libc_memalign(alignment, size);
    return *out ? 0 : 12;  // ENOMEM
}
}
#endif

namespace {

constexpr int kBlockFrames = 1024;
constexpr double kRate = 44100;
constexpr long kPeriodNs = long(kBlockFrames / kRate * 1e9);

long long now_ns() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

void sleep_until(long long deadline) {
    timespec at = {time_t(deadline / 1'000'000'000LL), long(deadline % 1'000'000'000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
}

// Ten seconds of two tones under envelopes that rise and fall at different
// rates in the two channels, so both needles keep moving.
std::vector<int16> music() {
    const int frames = int(kRate) * 10;
    std::vector<int16> samples(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const double t = i / kRate;
        const double left = 0.5 + 0.45 * std::sin(2 * M_PI * 0.7 * t);
        const double right = 0.5 + 0.45 * std::sin(2 * M_PI * 0.45 * t + 1.0);
        const double tone = 0.6 * std::sin(2 * M_PI * 220 * t) + 0.4 * std::sin(2 * M_PI * 331 * t);
        samples[size_t(i) * 2] = int16(24000 * left * tone);
        samples[size_t(i) * 2 + 1] = int16(24000 * right * tone);
    }
    return samples;
}

double percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(share * double(values.size())));
    return values[index];
}

void put(benchmark::State& state, const char* name, const std::vector<double>& us) {
    const std::string prefix(name);
    state.counters[prefix + "_p50_us"] = percentile(us, 0.5);
    state.counters[prefix + "_p99_us"] = percentile(us, 0.99);
    state.counters[prefix + "_p999_us"] = percentile(us, 0.999);
    state.counters[prefix + "_max_us"] = us.empty() ? 0 : *std::max_element(us.begin(), us.end());
    state.counters[prefix + "_blocks"] = double(us.size());
}

// One pixel frame of the meter, 300 by 100 at four bytes a pixel.
constexpr size_t kFrameBytes = 300 * 100 * 4;

// The sum of |x| over one stereo block, as GCC vectorises the plain loop
// (AVX2 where the CPU has it); a block touched for the first time in a
// while costs what reaching its bytes costs.
[[gnu::target_clones("avx2", "default"), gnu::noinline]] int32_t abs_sum(const int16* samples) {
    int32_t sum = 0;
    for (int i = 0; i < 2 * kBlockFrames; ++i) {
        sum += std::abs(int32_t{samples[i]});
    }
    return sum;
}

// Each percentile of a stretch over its reference's.
void put_ratios(benchmark::State& state, const char* name, const std::vector<double>& us,
                const std::vector<double>& reference) {
    const std::string prefix = std::string(name) + "_vs_ref_";
    const struct {
        const char* suffix;
        double share;
    } shares[] = {{"p50", 0.5}, {"p99", 0.99}, {"p999", 0.999}};
    for (const auto& share : shares) {
        const double base = percentile(reference, share.share);
        state.counters[prefix + share.suffix] = base > 0 ? percentile(us, share.share) / base : 0;
    }
}

// A thread that sleeps on an eventfd until written to, again and again.
struct Sleeper {
    int fd = eventfd(0, EFD_CLOEXEC);
    std::atomic<bool> stop{false};
    std::thread thread{[this] {
        while (!stop.load()) {
            uint64_t count = 0;
            if (read(fd, &count, sizeof count) < 0) {
                return;
            }
        }
    }};
    ~Sleeper() {
        stop.store(true);
        const uint64_t one = 1;
        if (write(fd, &one, sizeof one) > 0) {
            thread.join();
        } else {
            thread.detach();
        }
        close(fd);
    }
};

int blocks_to_play() {
    const char* text = getenv("VU_LATENCY_BLOCKS");
    const int blocks = text ? atoi(text) : 0;
    return blocks > 0 ? blocks : 1500;
}

void RenderOnX(benchmark::State& state) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vu-latency-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string settings = dir.string();
    PluginConstructorStruct info = {0, settings.c_str()};
    auto* plugin = new VUPlugin(&info);
    if (const char* scale = getenv("VU_LATENCY_SCALE")) {
        server::Server::Get().SetBorderlessScale(atoi(scale));
    }
    if (!plugin->Init()) {
        state.SkipWithError("the meter did not open");
        return;
    }
    VUView* view = plugin->plugin_window->meter_view;
    const std::vector<int16> signal = music();
    const std::vector<int16> untouched = signal;  // summed by idle_ref only
    std::vector<char> frameFrom(kFrameBytes, 1), frameTo(kFrameBytes);
    const size_t blockCount = signal.size() / 2 / kBlockFrames;
    const int blocks = blocks_to_play();
    std::vector<double> drawing, idle, floor, wake, drawRef, idleRef;
    long warmupAllocations = 0;
    Sleeper sleeper;
    for (std::vector<double>* stretch : {&drawing, &idle, &floor, &wake, &drawRef, &idleRef}) {
        stretch->reserve(size_t(blocks));
    }

    for (auto _ : state) {
        std::thread player([&] {
            VisAudioInfoStruct block = {};
            block.struct_size = sizeof block;
            block.channel_count = 2;
            block.frame_rate = int32(kRate);
            block.frame_count = kBlockFrames;
            if (const char* cpu = getenv("VU_RENDER_CPU")) {
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(atoi(cpu), &set);
                pthread_setaffinity_np(pthread_self(), sizeof set, &set);
            }
            if (getenv("VU_RENDER_FIFO")) {
                sched_param param = {};
                param.sched_priority = 10;
                if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0) {
                    fprintf(stderr, "render_latency_bench: SCHED_FIFO not allowed\n");
                }
            }
            const int warmup = int(kRate / kBlockFrames);  // one second
            long long deadline = now_ns();
            for (int i = -warmup; i < blocks; ++i) {
                deadline += kPeriodNs;
                sleep_until(deadline);
                if (i == 0) {
                    warmupAllocations = allocations.exchange(0);
                }
                block.block_index = i + warmup;
                block.samples =
                    signal.data() + (size_t(i + warmup) % blockCount) * kBlockFrames * 2;
                const int64 framesBefore = view->frames_shown.load(std::memory_order_relaxed);
                counting = true;
                const long long start = now_ns();
                plugin->Render(&block);
                const long long end = now_ns();
                counting = false;
                if (i < 0) {
                    continue;
                }
                const double us = double(end - start) / 1000.0;
                (view->frames_shown.load(std::memory_order_relaxed) != framesBefore ? drawing
                                                                                    : idle)
                    .push_back(us);
                // The floor: an empty stretch timed the same way.
                const long long a = now_ns();
                benchmark::ClobberMemory();
                const long long b = now_ns();
                floor.push_back(double(b - a) / 1000.0);
                // One reference, after the display thread had its turn
                // (half a block later).
                sleep_until(deadline + kPeriodNs / 2);
                const int turn = (i + i / 3) % 3;
                const uint64_t one = 1;
                const long long c = now_ns();
                if (turn == 1) {
                    benchmark::DoNotOptimize(
                        abs_sum(untouched.data() + (block.samples - signal.data())));
                } else {
                    if (turn == 2) {
                        memcpy(frameTo.data(), frameFrom.data(), kFrameBytes);
                        benchmark::ClobberMemory();
                    }
                    if (write(sleeper.fd, &one, sizeof one) < 0) {
                        break;
                    }
                }
                const long long d = now_ns();
                (turn == 0   ? wake
                 : turn == 1 ? idleRef
                             : drawRef)
                    .push_back(double(d - c) / 1000.0);
            }
        });
        player.join();
    }
    put(state, "draw", drawing);
    put(state, "idle", idle);
    put(state, "wake", wake);
    put(state, "draw_ref", drawRef);
    put(state, "idle_ref", idleRef);
    put_ratios(state, "draw", drawing, drawRef);
    put_ratios(state, "idle", idle, idleRef);
    state.counters["floor_p999_us"] = percentile(floor, 0.999);
    state.counters["allocations"] = VU_COUNT_ALLOCATIONS ? double(allocations.load()) : -1.0;
    state.counters["warmup_allocations"] = VU_COUNT_ALLOCATIONS ? double(warmupAllocations) : -1.0;
    plugin->Cleanup();
    delete plugin;
    std::filesystem::remove_all(dir);
}
BENCHMARK(RenderOnX)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// Runs on a private Xvfb; without one the benchmark is skipped.
int main(int argc, char** argv) {
    void* warm[2];
    backtrace(warm, 2);
    std::string why;
    auto session = e2e::XSession::Start({}, &why);
    if (!session) {
        fprintf(stderr, "render_latency_bench: skipped: %s\n", why.c_str());
        return 0;
    }
    setenv("DISPLAY", session->DisplayName().c_str(), 1);
    setenv("VU_DRIVER", "x11", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
