// How far the needles are from the ear on live input: the lag from the time
// a click is heard to the first frame of the meter that moves the needle, in
// vuplay --listen's own path (the default monitor read by PulseInputSource,
// the player's ring and feeder, the meter's Render on the headless screen),
// at the default redraw interval.
//
// A private pulseaudio with a null sink: a playback stream of the probe's
// own plays silence with a click every second, at the lowest latency the
// sink gives. When the click is heard is what the sink says for that
// stream: the moment its latency figure puts the click's first frame at.
// A positive lag: the needle moves after the click is heard.
//
// Three cases (the benchmark's arguments):
// - sink_ms 0, offset_ms 0: the null sink as it is, its latency about 0;
// - sink_ms 200, offset_ms 0: the sound is heard 200 ms after the sink
//   plays it, as from a Bluetooth headset, and nothing reports it (a null
//   sink's reported latency cannot be set: PulseAudio's module takes no
//   latency and has no port to carry a latency offset): the meter as it
//   runs without being told, vuplay --listen before --offset;
// - sink_ms 200, offset_ms 200: the same, with vuplay --listen --offset 200.
//
// The goal: |lag| at most one block (23.2 ms) plus one frame (three blocks,
// 69.7 ms), 92.9 ms. Counters (milliseconds): lag_median_ms, lag_min_ms,
// lag_max_ms, click_latency_ms (the click stream's latency figure, median),
// clicks (the clicks whose frame was seen).
//
//   VU_PROBE_CLICKS=N   clicks a case (default 12)
#include <benchmark/benchmark.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildEnvironment.h"
#include "host/Console.h"
#include "host/Player.h"
#include "host/StopSignal.h"
#include "host/audio/PulseInputSource.h"
#include "meter/VUMeter.h"
#include "meter/VUView.h"
#include "plugin/VUPlugin.h"
#include "tests/host/RunProgram.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr int kRate = 44100;
constexpr const char* kPulseAudio = "/usr/bin/pulseaudio";

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A pulseaudio of the probe's own, in a temporary runtime dir.
class PrivatePulse {
public:
    PrivatePulse()
        : fDir(std::filesystem::temp_directory_path() /
               ("vu-live-probe-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(fDir / "run");
        std::filesystem::create_directories(fDir / "home");
        std::filesystem::permissions(fDir / "run", std::filesystem::perms::owner_all);
        fServer = "unix:" + (fDir / "run/pulse/native").string();
        fProgram = std::make_unique<RunningProgram>(
            std::vector<std::string>{kPulseAudio, "-n", "-L", "module-null-sink", "-L",
                                     "module-native-protocol-unix", "--exit-idle-time=-1",
                                     "--daemonize=no"},
            ChildEnvironment{"XDG_RUNTIME_DIR=" + (fDir / "run").string(),
                             "PULSE_RUNTIME_PATH=" + (fDir / "run/pulse").string(),
                             "HOME=" + (fDir / "home").string()}
                .Unset("XDG_CONFIG_HOME")
                .Unset("PULSE_STATE_PATH")
                .Unset("PULSE_CONFIG_PATH")
                .Unset("PULSE_SERVER"),
            (fDir / "pulseaudio.log").string());
    }
    ~PrivatePulse() {
        fProgram->Signal(SIGTERM);
        fProgram->Wait(3s);
        std::filesystem::remove_all(fDir);
    }
    bool WaitUntilReady() {
        const auto deadline = Clock::now() + 5s;
        while (Clock::now() < deadline) {
            std::string error;
            if (vuplay::PulseInputSource::Open("", fServer.c_str(), &error)) {
                return true;
            }
            std::this_thread::sleep_for(20ms);  // polling for another process's socket
        }
        return false;
    }
    const char* Server() const { return fServer.c_str(); }

private:
    std::filesystem::path fDir;
    std::string fServer;
    std::unique_ptr<RunningProgram> fProgram;
};

// The meter's side: every block heard goes to Render, as vuplay's
// PluginFeed does; a frame drawn with the left needle off its rest, after
// one drawn at rest, is noted. Feeder thread; read once the player stopped.
class MeterFeed : public vuplay::BlockConsumer {
public:
    explicit MeterFeed(VUPlugin* plugin)
        : fPlugin(plugin), fView(plugin->plugin_window->meter_view) {
        fMoves.reserve(1000);
    }
    void SourceStarted(const vuplay::SourceInfo&) override {}
    void BlockHeard(const vuplay::HeardBlock& block) override {
        VisAudioInfoStruct info{};
        info.samples = block.samples.data();
        info.frame_count = vuplay::kBlockFrames;
        info.channel_count = 2;
        info.frame_rate = block.source.rate;
        const int64 before = fView->frames_shown.load(std::memory_order_relaxed);
        fPlugin->Render(&info);
        if (fView->frames_shown.load(std::memory_order_relaxed) == before) {
            return;
        }
        const float left = std::atomic_ref<float>(fView->left_pos).load(std::memory_order_relaxed);
        if (left > 0 && fAtRest && fMoves.size() < fMoves.capacity()) {
            fMoves.push_back(Clock::now());
        }
        fAtRest = left == 0;
    }
    const std::vector<Clock::time_point>& Moves() const { return fMoves; }

private:
    VUPlugin* fPlugin;
    VUView* fView;
    bool fAtRest = true;
    std::vector<Clock::time_point> fMoves;
};

struct Click {
    Clock::time_point written;  // when its block was handed to the server
    Clock::time_point heard;    // when its first frame is played
};

struct CaseResult {
    std::vector<Click> clicks;
    double sinkLatency = 0;  // the stream's latency figure, median over the clicks
};

// Plays silence with a click a second, each heard `afterMs` after the sink
// says it plays it.
CaseResult play_clicks(const char* server, int afterMs, int clicks) {
    CaseResult result;
    pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 2};
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(2000, &spec));  // as little as the sink gives
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    int error = 0;
    pa_simple* stream = pa_simple_new(server, "live-lag-probe", PA_STREAM_PLAYBACK, nullptr,
                                      "clicks", &spec, nullptr, &attr, &error);
    if (!stream) {
        std::fprintf(stderr, "live_lag_probe: %s\n", pa_strerror(error));
        return result;
    }
    const auto blockDuration =
        std::chrono::microseconds(int64_t(vuplay::kBlockFrames) * 1000000 / kRate);
    const std::vector<int16_t> silence(vuplay::kBlockSamples, 0);
    const std::vector<int16_t> click(vuplay::kBlockSamples, 20000);
    const int blocksApart = kRate / vuplay::kBlockFrames;  // about a second
    std::vector<double> latencies;
    for (int i = 0; i < (clicks + 1) * blocksApart; ++i) {
        const bool isClick = i % blocksApart == blocksApart - 1 && i > blocksApart;
        const Clock::time_point written = Clock::now();
        if (pa_simple_write(stream, (isClick ? click : silence).data(),
                            vuplay::kBlockSamples * sizeof(int16_t), &error) < 0) {
            break;
        }
        if (isClick) {
            // The last frame written is heard `latency` from now.
            const pa_usec_t latency = pa_simple_get_latency(stream, &error);
            result.clicks.push_back({written, Clock::now() + std::chrono::microseconds(latency) -
                                                  blockDuration +
                                                  std::chrono::milliseconds(afterMs)});
            latencies.push_back(double(latency) / 1000);
        }
    }
    // The last click's frame comes in this second of silence.
    for (int i = 0; i < blocksApart; ++i) {
        pa_simple_write(stream, silence.data(), vuplay::kBlockSamples * sizeof(int16_t), &error);
    }
    pa_simple_drain(stream, &error);
    pa_simple_free(stream);
    std::sort(latencies.begin(), latencies.end());
    result.sinkLatency = latencies.empty() ? 0 : latencies[latencies.size() / 2];
    return result;
}

// Each click's lag: its heard time to the first moving frame after it was
// written.
std::vector<double> lags_of(const CaseResult& result, const std::vector<Clock::time_point>& moves) {
    std::vector<double> lags;
    for (const Click& click : result.clicks) {
        const auto moved = std::upper_bound(moves.begin(), moves.end(), click.written);
        if (moved != moves.end() && *moved - click.written < 900ms) {
            lags.push_back(ms(*moved - click.heard));
        }
    }
    return lags;
}

int clicks_a_case() {
    const char* text = std::getenv("VU_PROBE_CLICKS");
    const int clicks = text ? std::atoi(text) : 0;
    return clicks > 0 ? clicks : 12;
}

void LiveLag(benchmark::State& state) {
    const int afterMs = int(state.range(0));
    const int offsetMs = int(state.range(1));
    PrivatePulse pulse;
    if (!pulse.WaitUntilReady()) {
        state.SkipWithError("the private pulseaudio did not come up");
        return;
    }
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vu-live-meter-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string settings = dir.string();
    PluginConstructorStruct info = {0, settings.c_str()};
    auto* plugin = new VUPlugin(&info);
    if (!plugin->Init()) {
        state.SkipWithError("the meter did not open");
        return;
    }
    std::vector<double> lags;
    double sinkLatency = 0;
    for (auto _ : state) {
        MeterFeed meter(plugin);
        vuplay::StopSignal stop;
        vuplay::Console console;
        std::vector<vuplay::SourceEntry> sources;
        const std::string server = pulse.Server();
        sources.push_back({[server](std::string* error) -> std::unique_ptr<vuplay::AudioSource> {
                               return vuplay::PulseInputSource::Open("", server.c_str(), error);
                           },
                           {}});
        vuplay::Player player(std::move(sources), std::make_unique<vuplay::UnpacedSink>(), meter,
                              stop, console);
        player.SetHeardOffset(std::chrono::milliseconds(offsetMs));
        player.Start();
        const CaseResult result = play_clicks(pulse.Server(), afterMs, clicks_a_case());
        player.Stop();
        lags = lags_of(result, meter.Moves());
        sinkLatency = result.sinkLatency;
    }
    std::sort(lags.begin(), lags.end());
    state.counters["clicks"] = double(lags.size());
    state.counters["click_latency_ms"] = sinkLatency;
    if (!lags.empty()) {
        state.counters["lag_median_ms"] = lags[lags.size() / 2];
        state.counters["lag_min_ms"] = lags.front();
        state.counters["lag_max_ms"] = lags.back();
    }
    plugin->Cleanup();
    delete plugin;
    std::filesystem::remove_all(dir);
}
BENCHMARK(LiveLag)
    ->Args({0, 0})
    ->Args({200, 0})
    ->Args({200, 200})
    ->ArgNames({"sink_ms", "offset_ms"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::filesystem::exists(kPulseAudio)) {
        std::fprintf(stderr, "live_lag_probe: skipped: %s is not installed\n", kPulseAudio);
        return 0;
    }
    setenv("VU_DRIVER", "headless", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
