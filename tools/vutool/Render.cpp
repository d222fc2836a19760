#include "tools/vutool/Render.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "host/audio/AudioFile.h"
#include "interface/Bitmap.h"
#include "tools/vutool/HeadlessMeter.h"
#include "tools/vutool/MeterSimulation.h"
#include "tools/vutool/VideoPicture.h"
#include "tools/vutool/VideoSink.h"

namespace {

constexpr int64_t kMicroseconds = 1000000;
// A GIF's palette is learnt from the meter with its needles at these many
// positions across the scale, both needles together.
constexpr int kPaletteSamples = 21;

// The meter's pictures for the video: its frame for the needles where they
// stand, composed again only when a needle has moved, laid into the video's
// size and, for a transparent video, composed a second time over the face's
// marks on black for its alpha (VideoPicture.h).
class FrameFeed {
public:
    FrameFeed(HeadlessMeter& meter, VideoPicture& picture, TransparentFaces* faces)
        : fMeter(meter), fPicture(picture), fFaces(faces) {}

    // The picture for the needles at left and right; false when the meter
    // drew nothing.
    bool Make(float left, float right, std::string* error) {
        if (fComposed && left == fLeft && right == fRight) {
            return true;
        }
        if (!fMeter.Compose(left, right, fFaces ? fFaces->over_white.get() : nullptr)) {
            *error = "the meter drew no frame";
            return false;
        }
        if (fFaces) {
            const PixelSpan frame = fMeter.Frame().Span();
            fWhite.resize(size_t(frame.width) * size_t(frame.height));
            for (int y = 0; y < frame.height; ++y) {
                std::copy_n(frame.Row(y), frame.width, &fWhite[size_t(y) * size_t(frame.width)]);
            }
            if (!fMeter.Compose(left, right, fFaces->over_black.get())) {
                *error = "the meter drew no frame";
                return false;
            }
            const PixelSpan white{reinterpret_cast<uint8*>(fWhite.data()), frame.width,
                                  frame.height, frame.width * 4};
            const PixelSpan black = fMeter.Frame().Span();
            fShown = fPicture.Make(white, &black);
        } else {
            fShown = fPicture.Make(fMeter.Frame().Span(), nullptr);
        }
        fComposed = true;
        fLeft = left;
        fRight = right;
        return true;
    }
    const PixelSpan& Shown() const { return fShown; }

private:
    HeadlessMeter& fMeter;
    VideoPicture& fPicture;
    TransparentFaces* fFaces;
    std::vector<uint32> fWhite;
    PixelSpan fShown;
    bool fComposed = false;
    float fLeft = 0;
    float fRight = 0;
};

bool add_frame(FrameFeed& feed, VideoSink& writer, float left, float right, std::string* error) {
    if (!feed.Make(left, right, error)) {
        return false;
    }
    return writer.AddFrame(feed.Shown().bits, feed.Shown().bytes_per_row, error);
}

bool learn_palette(FrameFeed& feed, VideoSink& writer, std::string* error) {
    for (int sample = 0; sample < kPaletteSamples; ++sample) {
        const float position = float(sample) / float(kPaletteSamples - 1);
        if (!feed.Make(position, position, error) ||
            !writer.Sample(feed.Shown().bits, feed.Shown().bytes_per_row, error)) {
            return false;
        }
    }
    // Back at rest, where the simulation has put them before its first step.
    return feed.Make(0, 0, error);
}

}  // namespace

OutputRefusal check_render_output(const RenderJob& job) {
    if (job.format != VideoFormat::kPngSequence) {
        return check_output(job.output, job.output_rule);
    }
    return check_output_sequence(
        frame_pattern_directory(job.output),
        [&job](const std::string& leaf) { return frame_pattern_makes(job.output, leaf); },
        job.output_rule);
}

bool render_video(const RenderJob& job, RenderReport* report, std::string* error) {
    *report = RenderReport();
    std::unique_ptr<vuplay::AudioSource> source = vuplay::open_audio_file(job.input, error);
    if (!source) {
        return false;
    }
    // For a given size, the largest scale the meter fits at.
    const float scale = job.width > 0 ? scale_to_fit(job.width, job.height) : job.scale;
    std::unique_ptr<HeadlessMeter> meter =
        HeadlessMeter::Build(job.settings, job.meter, error, scale);
    if (!meter) {
        return false;
    }
    report->alerts = meter->AlertsReported();
    MeterSimulation simulation(*meter, *source);
    if (simulation.Empty()) {
        *error = source->Problem().empty() ? job.input + ": holds no audio" : source->Problem();
        return false;
    }

    VideoSettings settings;
    settings.format = job.format;
    settings.transparent = job.transparent;
    const BRect bounds = meter->Frame().Bounds();
    settings.width = job.width > 0 ? job.width : bounds.IntegerWidth() + 1;
    settings.height = job.width > 0 ? job.height : bounds.IntegerHeight() + 1;
    // The meter's own size, made even where the encoder needs it so: the
    // extra row or column repeats the meter's edge.
    const bool pad = job.width <= 0 && video_format_needs_even_size(job.format) &&
                     (settings.width % 2 != 0 || settings.height % 2 != 0);
    if (pad) {
        settings.width += settings.width % 2;
        settings.height += settings.height % 2;
    }
    VideoPicture picture(settings.width, settings.height, job.transparent, pad);
    TransparentFaces faces;
    if (job.transparent) {
        faces = transparent_faces(*meter->Background(), meter->BuiltInBackground(),
                                  job.meter.meter_type, scale);
        if (!faces.over_black) {
            *error = "out of memory";
            return false;
        }
    }
    FrameFeed feed(*meter, picture, job.transparent ? &faces : nullptr);
    settings.fps = job.fps;
    settings.fps_den = job.fps_den;
    settings.crf = job.crf;
    settings.audio_rate = job.audio ? simulation.SampleRate() : 0;
    settings.threads = job.threads;
    settings.output = job.output_rule;
    std::unique_ptr<VideoSink> writer = open_video(job.output, settings, error);
    if (!writer) {
        return false;
    }
    if (writer->NeedsSamples()) {
        if (!learn_palette(feed, *writer, error)) {
            return false;
        }
    }

    // Frame i shows the needles at start + i / fps: after every step at or
    // before that time. Times are compared in whole numbers: with the rate
    // num / den, frame i comes before a step at t microseconds when
    // start * num + i * den * 1000000 < t * num. With a duration, the frames
    // are those with i / fps before it.
    const int64_t num = job.fps;
    const int64_t den = std::max(1, job.fps_den);
    auto before = [&](int64_t i, int64_t t) {
        return job.start * num + i * den * kMicroseconds < t * num;
    };
    auto within = [&](int64_t i) {
        return job.duration < 0 || i * den * kMicroseconds < job.duration * num;
    };
    // The sound is cut at the same times, to the nearest sample.
    const int64_t rate = simulation.SampleRate();
    const int64_t first_sample = (job.start * rate + kMicroseconds / 2) / kMicroseconds;
    const int64_t end_sample =
        job.duration < 0 ? INT64_MAX
                         : first_sample + (job.duration * rate + kMicroseconds / 2) / kMicroseconds;
    const int64_t total_frames = source->TotalFrames();
    int64_t frame = 0;
    float left = 0, right = 0;
    int64_t last_step = 0;
    while (!simulation.Done()) {
        if (job.stop && job.stop->load(std::memory_order_relaxed)) {
            *error = "interrupted";
            return false;
        }
        const int64_t next = simulation.NextTime();
        for (; within(frame) && before(frame, next); ++frame) {
            if (!add_frame(feed, *writer, left, right, error)) {
                return false;
            }
        }
        if (!within(frame) && simulation.FramesRun() >= end_sample) {
            break;  // the part's every frame and sample are out
        }
        const int64_t block_start = simulation.FramesRun();
        const MeterStep step = simulation.Step();
        left = step.left;
        right = step.right;
        last_step = step.time;
        if (step.kind == MeterStep::Kind::kBlock) {
            const int64_t from = std::max(block_start, first_sample);
            const int64_t to = std::min(block_start + step.frames, end_sample);
            if (from < to &&
                !writer->AddAudio(step.samples + 2 * (from - block_start), int(to - from), error)) {
                return false;
            }
            if (job.progress) {
                job.progress(total_frames > 0 ? std::min(1.0, double(simulation.FramesRun()) /
                                                                  double(total_frames))
                                              : -1.0);
            }
        }
    }
    if (job.start > 0 && simulation.FramesRun() <= first_sample) {
        char text[128];
        std::snprintf(text, sizeof text, "--start %.3f s is past the end of %s (%.3f s long)",
                      double(job.start) / 1e6, job.input.c_str(),
                      double(simulation.FramesRun()) / double(rate));
        *error = text;
        return false;
    }
    if (job.duration >= 0) {
        // A part that runs past the song's end shows the needles at rest.
        for (; within(frame); ++frame) {
            if (!add_frame(feed, *writer, left, right, error)) {
                return false;
            }
        }
    } else {
        // The last frame is at or after both the last step and the end of
        // the sound, so the video shows the needles at rest and holds all
        // the sound.
        const int64_t sound_end = simulation.FramesRun() * kMicroseconds / rate;
        const int64_t end = std::max(last_step, sound_end);
        for (; frame == 0 || before(frame - 1, end); ++frame) {
            if (!add_frame(feed, *writer, left, right, error)) {
                return false;
            }
        }
    }
    if (!writer->Finish(error)) {
        return false;
    }
    if (job.progress) {
        job.progress(1.0);
    }
    report->frames = writer->FramesAdded();
    report->video_seconds = double(report->frames) * double(den) / double(num);
    report->audio_seconds = double(simulation.FramesRun()) / double(simulation.SampleRate());
    report->problem = source->Problem();
    report->note = writer->Note();
    return true;
}
