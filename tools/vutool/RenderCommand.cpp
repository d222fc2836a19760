// vutool render [options] FILE -o OUT: a video of the meter playing FILE,
// its needles driven by the simulated clock (as `vutool needles` prints
// them) and every frame composed by the meter's renderer (as `vutool frame`
// composes it), with the file's sound.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/vutool/Commands.h"
#include "tools/vutool/MeterOptions.h"
#include "tools/vutool/Render.h"
#include "tools/vutool/RenderProgress.h"
#include "tools/vutool/ScaledFrame.h"

namespace {

constexpr long kFpsLow = 1;
constexpr long kFpsHigh = 120;
constexpr long kDefaultFps = 30;

// Set by SIGINT, SIGTERM and SIGHUP; the render stops at its next step and
// removes what it wrote, and the signal is then raised again.
std::atomic<bool> stop_requested{false};
std::atomic<int> stop_signal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void on_stop_signal(int signal) {
    stop_signal.store(signal, std::memory_order_relaxed);
    stop_requested.store(true, std::memory_order_relaxed);
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (int signal : kStopSignals) {
        sigaction(signal, &action, nullptr);
    }
}

}  // namespace

int render_command(const std::vector<std::string>& args) {
    MeterSettingsOptions meter_options;
    SkinOptions skin;
    RenderJob job;
    long fps = kDefaultFps;
    long scale = 1;
    bool no_audio = false;
    std::vector<std::string> files;
    cmdline::OptionParser parser("vutool render");
    parser.Synopsis("[options] FILE -o OUT")
        .Description(
            "Makes a video of the meter playing an audio file: the needles move on the\n"
            "simulated clock of 'vutool needles', and the frame at i/F seconds is the one\n"
            "'vutool frame' composes for the needles as they stand after the last step at\n"
            "or before that time. The format comes from OUT's name: .mp4 (H.264 and AAC),\n"
            ".webm (VP9 and Opus), .mkv (H.264 and FLAC), .gif (animated, no sound), or a\n"
            "pattern with %d such as frames/%05d.png (PNG files, frame N at N/F seconds).\n"
            "The sound is the file's, starting with the first frame.");
    add_meter_settings_options(parser, &meter_options);
    add_skin_options(parser, &skin);
    parser
        .Value("--fps", "F", "frames a second, 1 to 120, for a GIF to 50 (default 30)",
               cmdline::integer(kFpsLow, kFpsHigh, &fps, "must be a whole number from 1 to 120"))
        .Switch("--no-audio", "leave the sound out", &no_audio);
    add_scale_option(parser, &scale);
    parser.RequiredValue("-o", "OUT", "the video to write", cmdline::store(&job.output))
        .Operands("file", 1, 1, &files);
    if (const std::optional<int> status = parser.Handle(args)) {
        return *status;
    }
    job.input = files.front();
    job.audio = !no_audio;
    std::string error, warning;
    if (!video_format_of(job.output, &job.format, &error)) {
        return parser.UsageError(error);
    }
    if (fps > video_format_max_fps(job.format)) {
        return parser.UsageError("a GIF plays at most " + std::to_string(GIF_MAX_FPS) +
                                 " frames a second (its delays are in hundredths), not " +
                                 std::to_string(fps));
    }
    job.fps = int(fps);
    job.scale = int(scale);
    if (!resolve_meter_settings(meter_options, &job.settings, &error, &warning)) {
        std::fprintf(stderr, "vutool: %s\n", error.c_str());
        return cmdline::kExitFailure;
    }
    apply_skin_options(skin, &job.settings);
    if (!warning.empty()) {
        std::fprintf(stderr, "vutool: %s\n", warning.c_str());
    }

    RenderProgress progress(stderr);
    const bool terminal = isatty(STDERR_FILENO);
    if (terminal) {
        job.progress = [&progress](double done) { progress.Update(done); };
    }
    catch_stop_signals();
    job.stop = &stop_requested;

    RenderReport report;
    const bool rendered = render_video(job, &report, &error);
    if (terminal && rendered) {
        progress.Finish();
    } else if (terminal) {
        std::fputc('\n', stderr);
    }
    if (!rendered) {
        std::fprintf(stderr, "vutool: %s\n", error.c_str());
        if (const int signal = stop_signal.load(std::memory_order_relaxed)) {
            std::signal(signal, SIG_DFL);
            std::raise(signal);
        }
        return cmdline::kExitFailure;
    }
    const double elapsed = progress.Elapsed();
    std::fprintf(stderr,
                 "vutool: wrote %s: %lld frames, %.1f s at %d fps, in %.1f s (%.0fx real time)\n",
                 job.output.c_str(), static_cast<long long>(report.frames), report.video_seconds,
                 job.fps, elapsed, elapsed > 0 ? report.audio_seconds / elapsed : 0.0);
    if (!report.problem.empty()) {
        std::fprintf(stderr, "vutool: %s\n", report.problem.c_str());
    }
    return report.alerts > 0 || !report.problem.empty() ? cmdline::kExitFailure : cmdline::kExitOk;
}
