// `vutool render` against the clock: a 300x100 video of the meter playing
// 20 seconds of music-like sound, written whole (meter, frames, encoders,
// muxer) on one thread. Each figure is the ratio of the sound's duration
// to the wall time the render took, the counter `x_real_time`:
//   RenderMp4         H.264 and AAC in .mp4, what a user makes
//   RenderMp4Silent   the same without the sound track (the pictures' share)
//   MeterOnly         the simulated clock and the frames composed, no encoder
// Run pinned to one core:
//   taskset -c 9 build/release/bin/render_bench
//       --benchmark_enable_random_interleaving=true --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/audio/AudioFile.h"
#include "tools/vutool/HeadlessMeter.h"
#include "tools/vutool/MeterSimulation.h"
#include "tools/vutool/Render.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 20;
constexpr int kFps = 30;

// A scratch folder holding the song, removed at exit.
class Scratch {
public:
    Scratch()
        : fDir(std::filesystem::temp_directory_path() /
               ("vu-render-bench-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(fDir);
        WriteSong();
    }
    ~Scratch() { std::filesystem::remove_all(fDir); }
    std::string Song() const { return fDir / "song.wav"; }
    std::string Out(const char* leaf) const { return fDir / leaf; }

private:
    // Two tones whose loudness swells and fades at different rates, with a
    // little noise: the needles keep moving, as they do on music.
    void WriteSong() const {
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(Song().c_str(), SFM_WRITE, &info);
        std::vector<short> samples(size_t(kRate) * kSeconds * 2);
        unsigned noise = 1;
        for (size_t i = 0; i < samples.size() / 2; ++i) {
            const double t = double(i) / kRate;
            noise = noise * 1103515245u + 12345u;
            const double hiss = double(int(noise >> 16) % 2000 - 1000);
            const double left = 0.5 + 0.5 * std::sin(2 * M_PI * 0.3 * t);
            const double right = 0.5 + 0.5 * std::sin(2 * M_PI * 0.7 * t + 1);
            samples[2 * i] = short(20000 * left * std::sin(2 * M_PI * 220 * t) + hiss);
            samples[2 * i + 1] = short(20000 * right * std::sin(2 * M_PI * 330 * t) + hiss);
        }
        sf_writef_short(file, samples.data(), sf_count_t(samples.size() / 2));
        sf_close(file);
    }

    std::filesystem::path fDir;
};

Scratch& scratch() {
    static Scratch folder;
    return folder;
}

void render(benchmark::State& state, const char* leaf, bool audio) {
    RenderJob job;
    job.input = scratch().Song();
    job.output = scratch().Out(leaf);
    job.format = VideoFormat::kMp4;
    job.fps = kFps;
    job.audio = audio;
    job.threads = 1;
    RenderReport report;
    for (auto _ : state) {
        std::string error;
        if (!render_video(job, &report, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["x_real_time"] =
        benchmark::Counter(report.audio_seconds, benchmark::Counter::kIsIterationInvariantRate);
}

void RenderMp4(benchmark::State& state) {
    render(state, "song.mp4", true);
}
BENCHMARK(RenderMp4)->Unit(benchmark::kMillisecond)->UseRealTime();

void RenderMp4Silent(benchmark::State& state) {
    render(state, "silent.mp4", false);
}
BENCHMARK(RenderMp4Silent)->Unit(benchmark::kMillisecond)->UseRealTime();

void MeterOnly(benchmark::State& state) {
    double seconds = 0;
    for (auto _ : state) {
        std::string error;
        auto source = vuplay::open_audio_file(scratch().Song(), &error);
        auto meter = HeadlessMeter::Build(SettingsRecord(), &error);
        MeterSimulation simulation(*meter, *source);
        int64_t frame = 0;
        MeterStep step{};
        while (!simulation.Done()) {
            for (const int64_t next = simulation.NextTime(); frame * 1000000 < next * kFps;
                 ++frame) {
                meter->Compose(step.left, step.right);
            }
            step = simulation.Step();
        }
        seconds = double(simulation.FramesRun()) / kRate;
    }
    state.counters["x_real_time"] =
        benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(MeterOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
