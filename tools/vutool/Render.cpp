#include "tools/vutool/Render.h"

#include <algorithm>
#include <memory>

#include "host/audio/FileSource.h"
#include "interface/Bitmap.h"
#include "tools/vutool/HeadlessMeter.h"
#include "tools/vutool/MeterSimulation.h"
#include "tools/vutool/ScaledFrame.h"
#include "tools/vutool/VideoSink.h"

namespace {

constexpr int64_t kMicroseconds = 1000000;
// A GIF's palette is learnt from the meter with its needles at these many
// positions across the scale, both needles together.
constexpr int kPaletteSamples = 21;

// Composes the meter's frame for the needles where they stand and hands it
// to the writer; the meter composes again only when a needle has moved.
class FrameFeed {
public:
    FrameFeed(HeadlessMeter& meter, ScaledFrame& scaled, VideoSink& writer)
        : fMeter(meter), fScaled(scaled), fWriter(writer) {}

    bool Add(float left, float right, std::string* error) {
        if (!fComposed || left != fLeft || right != fRight) {
            if (!fMeter.Compose(left, right)) {
                *error = "the meter drew no frame";
                return false;
            }
            fComposed = true;
            fLeft = left;
            fRight = right;
            fPicture = fScaled.Of(fMeter.Frame());
        }
        return fWriter.AddFrame(fPicture.bits, fPicture.bytes_per_row, error);
    }

private:
    HeadlessMeter& fMeter;
    ScaledFrame& fScaled;
    PixelSpan fPicture;
    VideoSink& fWriter;
    bool fComposed = false;
    float fLeft = 0;
    float fRight = 0;
};

bool learn_palette(HeadlessMeter& meter, ScaledFrame& scaled, VideoSink& writer,
                   std::string* error) {
    for (int sample = 0; sample < kPaletteSamples; ++sample) {
        const float position = float(sample) / float(kPaletteSamples - 1);
        if (!meter.Compose(position, position)) {
            *error = "the meter drew no frame";
            return false;
        }
        const PixelSpan picture = scaled.Of(meter.Frame());
        if (!writer.Sample(picture.bits, picture.bytes_per_row, error)) {
            return false;
        }
    }
    // Back at rest, where the simulation has put them before its first step.
    return meter.Compose(0, 0);
}

}  // namespace

bool render_video(const RenderJob& job, RenderReport* report, std::string* error) {
    *report = RenderReport();
    std::unique_ptr<vuplay::FileSource> source = vuplay::FileSource::Open(job.input, error);
    if (!source) {
        return false;
    }
    std::unique_ptr<HeadlessMeter> meter = HeadlessMeter::Build(job.settings, error);
    if (!meter) {
        return false;
    }
    report->alerts = meter->AlertsReported();
    MeterSimulation simulation(*meter, *source);
    if (simulation.Empty()) {
        *error = job.input + " holds no audio";
        return false;
    }

    VideoSettings settings;
    settings.format = job.format;
    ScaledFrame scaled(job.scale);
    const BRect bounds = meter->Frame().Bounds();
    settings.width = (bounds.IntegerWidth() + 1) * scaled.Scale();
    settings.height = (bounds.IntegerHeight() + 1) * scaled.Scale();
    settings.fps = job.fps;
    settings.audio_rate = job.audio ? simulation.SampleRate() : 0;
    settings.threads = job.threads;
    std::unique_ptr<VideoSink> writer = open_video(job.output, settings, error);
    if (!writer) {
        return false;
    }
    if (writer->NeedsSamples()) {
        if (!learn_palette(*meter, scaled, *writer, error)) {
            return false;
        }
    }

    // Frame i shows the needles at i / fps seconds: after every step at or
    // before that time. Times are compared in whole numbers: frame i comes
    // before a step at t microseconds when i * 1000000 < t * fps.
    const int64_t fps = job.fps;
    const int64_t total_frames = source->TotalFrames();
    int64_t frame = 0;
    float left = 0, right = 0;
    int64_t last_step = 0;
    FrameFeed feed(*meter, scaled, *writer);
    while (!simulation.Done()) {
        if (job.stop && job.stop->load(std::memory_order_relaxed)) {
            *error = "interrupted";
            return false;
        }
        const int64_t next = simulation.NextTime();
        for (; frame * kMicroseconds < next * fps; ++frame) {
            if (!feed.Add(left, right, error)) {
                return false;
            }
        }
        const MeterStep step = simulation.Step();
        left = step.left;
        right = step.right;
        last_step = step.time;
        if (step.kind == MeterStep::Kind::kBlock) {
            if (!writer->AddAudio(step.samples, step.frames, error)) {
                return false;
            }
            if (job.progress) {
                job.progress(total_frames > 0 ? std::min(1.0, double(simulation.FramesRun()) /
                                                                  double(total_frames))
                                              : -1.0);
            }
        }
    }
    // The last frame is at or after both the last step and the end of the
    // sound, so the video shows the needles at rest and holds all the sound.
    const int64_t sound_end = simulation.FramesRun() * kMicroseconds / simulation.SampleRate();
    const int64_t end = std::max(last_step, sound_end);
    for (; frame == 0 || (frame - 1) * kMicroseconds < end * fps; ++frame) {
        if (!feed.Add(left, right, error)) {
            return false;
        }
    }
    if (!writer->Finish(error)) {
        return false;
    }
    if (job.progress) {
        job.progress(1.0);
    }
    report->frames = writer->FramesAdded();
    report->video_seconds = double(report->frames) / double(job.fps);
    report->audio_seconds = double(simulation.FramesRun()) / double(simulation.SampleRate());
    report->problem = source->Problem();
    return true;
}
