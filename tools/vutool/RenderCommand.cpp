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
#include "tools/vutool/ScaleOption.h"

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

// "0.04", "0.4", "3.1", "12.5": a length as short as a part of a second
// shows, with no zeros after its last figure.
std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, seconds < 1 ? "%.2f" : "%.1f", seconds);
    std::string shown(text);
    while (shown.size() > 1 && shown.back() == '0' && shown.find('.') != std::string::npos) {
        shown.pop_back();
    }
    if (shown.back() == '.') {
        shown.pop_back();
    }
    return shown;
}

// The summary of a render: the video's length against the time it took (a
// part of a song is timed by its own length, not by the song's start that the
// needles ran through).
std::string render_summary(const std::string& output, const RenderReport& report,
                           const std::string& fps, double elapsed) {
    char line[160];
    const double speed = elapsed > 0 ? report.video_seconds / elapsed : 0;
    std::snprintf(line, sizeof line, "%lld frame%s, %s s at %s fps, in %s s (%.*fx real time)",
                  static_cast<long long>(report.frames), report.frames == 1 ? "" : "s",
                  seconds_text(report.video_seconds).c_str(), fps.c_str(),
                  seconds_text(elapsed).c_str(), speed >= 10 ? 0 : 1, speed);
    return "wrote " + output + ": " + line;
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
    FrameRate fps{kDefaultFps, 1};
    long crf = -1;
    double scale = 1;
    bool no_audio = false;
    std::vector<std::string> files;
    cmdline::OptionParser parser("vutool render");
    parser.Synopsis("[options] FILE -o OUT")
        .Description(
            "Makes a video of the meter playing an audio file: the needles move on the\n"
            "simulated clock of 'vutool needles', and the frame at i/F seconds is the one\n"
            "'vutool frame' composes for the needles as they stand after the last step at\n"
            "or before that time. The format comes from OUT's name: .mp4 (H.264 and AAC),\n"
            ".webm (VP9 and Opus), .mkv (H.264 and FLAC), .mov (ProRes and PCM), .gif\n"
            "(animated, no sound), or a pattern with %d such as frames/%05d.png (PNG\n"
            "files, frame N at N/F seconds). The sound is the file's, starting with the\n"
            "first frame. With --transparent the dial's white is see-through (.webm,\n"
            ".mov and PNG files), for laying the meter over footage.");
    add_meter_settings_options(parser, &meter_options);
    add_skin_options(parser, &skin);
    parser
        .Value("--fps", "F",
               "frames a second, 1 to 120, also as a fraction or decimal (30000/1001 or\n"
               "29.97 for NTSC video); for a GIF to 50 (default 30)",
               [&fps](const std::string& value) {
                   return parse_frame_rate(value, kFpsLow, kFpsHigh, &fps)
                              ? std::string()
                              : std::string(
                                    "must be a rate from 1 to 120, as 30, 30000/1001 "
                                    "or 29.97");
               })
        .Value("--start", "T",
               "begin the video T into the song: seconds, or M:SS, or H:MM:SS (the\n"
               "needles move from the song's start all the same, so the first frame\n"
               "shows them as they stand at T)",
               [&job](const std::string& value) {
                   return parse_time(value, &job.start) ? std::string()
                                                        : std::string(
                                                              "must be a time, as 12.5 "
                                                              "or 1:02.5");
               })
        .Value("--duration", "T", "make the video T long (default: to the song's end)",
               [&job](const std::string& value) {
                   return parse_time(value, &job.duration) && job.duration > 0
                              ? std::string()
                              : std::string("must be a time above 0, as 12.5 or 1:02.5");
               })
        .Value("--crf", "N",
               "the picture's constant quality for .mp4, .mkv (H.264, 0 to 51, default\n"
               "18) and .webm (VP9, 0 to 63, default 28): lower is better and bigger",
               cmdline::integer(0, 63, &crf, "must be a whole number from 0 to 63"))
        .Switch("--transparent",
                "an alpha channel: the dial face's white (or a background image's own\n"
                "alpha) see-through, the marks, needles and cover kept; for .webm (VP9\n"
                "with alpha), .mov (ProRes 4444) and PNG files (RGBA)",
                &job.transparent)
        .Value("--size", "WxH",
               "the video W by H pixels, 16 to 8192 each: the meter drawn at the\n"
               "largest scale that fits, centred, the rest black (see-through with\n"
               "--transparent); brought down to fit below 300x100",
               [&job](const std::string& value) {
                   const size_t x = value.find('x');
                   long width = 0, height = 0;
                   if (x == std::string::npos ||
                       !cmdline::parse_integer(value.substr(0, x), 16, 8192, &width) ||
                       !cmdline::parse_integer(value.substr(x + 1), 16, 8192, &height)) {
                       return std::string("must be WxH, each from 16 to 8192, as 1920x1080");
                   }
                   job.width = int(width);
                   job.height = int(height);
                   return std::string();
               })
        .Switch("--no-audio", "leave the sound out", &no_audio);
    add_scale_option(parser, &scale);
    parser.RequiredValue("-o", "OUT", "the video to write", cmdline::store(&job.output))
        .WithOverwrite(&job.output_rule.overwrite)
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
    if (fps.Value() > video_format_max_fps(job.format)) {
        return parser.UsageError("a GIF plays at most " + std::to_string(GIF_MAX_FPS) +
                                 " frames a second (its delays are in hundredths), not " +
                                 frame_rate_text(fps));
    }
    if (crf >= 0 && !video_format_takes_crf(job.format)) {
        return parser.UsageError("--crf is for .mp4, .mkv and .webm videos");
    }
    if (crf > video_format_max_crf(job.format)) {
        return parser.UsageError("--crf for H.264 (.mp4, .mkv) goes from 0 to 51, not " +
                                 std::to_string(crf));
    }
    if (job.transparent && !video_format_takes_alpha(job.format)) {
        return parser.UsageError(
            "--transparent needs a format with alpha: .webm, .mov or frames/%05d.png");
    }
    if (job.width > 0 && scale != 1) {
        return parser.UsageError("--size and --scale exclude each other");
    }
    if (job.width > 0 && video_format_needs_even_size(job.format) &&
        (job.width % 2 != 0 || job.height % 2 != 0)) {
        return parser.UsageError("H.264 and VP9 need an even width and height, not " +
                                 std::to_string(job.width) + "x" + std::to_string(job.height));
    }
    job.fps = int(fps.num);
    job.fps_den = int(fps.den);
    job.crf = int(crf);
    job.scale = float(scale);
    if (!resolve_meter_settings(meter_options, &job.settings, &job.meter, &error, &warning)) {
        std::fprintf(stderr, "vutool: %s\n", error.c_str());
        return cmdline::kExitFailure;
    }
    apply_skin_options(skin, &job.settings);
    if (!warning.empty()) {
        std::fprintf(stderr, "vutool: %s\n", warning.c_str());
    }
    // The output may be none of the files read: the song, the settings, the
    // images the meter is drawn with.
    job.output_rule.inputs = {job.input, meter_options.settings_path};
    if (!job.settings.default_back) {
        job.output_rule.inputs.push_back(job.settings.back_path);
    }
    if (!job.settings.default_front) {
        job.output_rule.inputs.push_back(job.settings.front_path);
    }
    if (const OutputRefusal refusal = check_render_output(job)) {
        std::fprintf(stderr, "vutool: %s\n", refusal.message.c_str());
        return refusal.ExitStatus();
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
    std::fprintf(stderr, "vutool: %s\n",
                 render_summary(job.output, report, frame_rate_text(fps), elapsed).c_str());
    if (!report.note.empty()) {
        std::fprintf(stderr, "vutool: %s\n", report.note.c_str());
    }
    if (!report.problem.empty()) {
        std::fprintf(stderr, "vutool: %s\n", report.problem.c_str());
    }
    return report.alerts > 0 || !report.problem.empty() ? cmdline::kExitFailure : cmdline::kExitOk;
}
