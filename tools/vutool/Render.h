// Rendering a video of the meter playing a file: the simulated clock drives
// the meter, every 1/fps seconds the meter's renderer composes the needles
// as they stand after the last step at or before that time, and the frames
// and the file's sound go to the video writer.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "prefs/SettingsCodec.h"
#include "storage/OutputFile.h"
#include "tools/vutool/VideoFormat.h"

struct RenderJob {
    std::string input;
    std::string output;
    VideoFormat format = VideoFormat::kMp4;
    SettingsRecord settings;
    MeterSettings meter;  // the extension block's settings
    int fps = 30;         // frames a second: fps / fps_den
    int fps_den = 1;
    // The part of the song: from start microseconds for duration ones (-1:
    // to the end). The meter runs from the song's start all the same, so
    // the first frame shows what it shows at `start`.
    int64_t start = 0;
    int64_t duration = -1;
    int crf = -1;     // H.264's and VP9's quality; -1: the writer's own
    float scale = 1;  // the meter drawn this many times larger, 1 to 4 in quarters
    // The video's size (0: the meter's, made even where needed): the meter
    // drawn at the largest scale that fits, centred, the rest black (or
    // see-through), brought down to fit when even scale 1 does not.
    int width = 0;
    int height = 0;
    // An alpha channel: the face's white see-through, the marks, needles
    // and cover kept (for a format that takes alpha).
    bool transparent = false;
    bool audio = true;
    int threads = 0;  // the picture encoder's; 0: its own choice
    // -y, and every file the render reads: what the output may not be.
    OutputRule output_rule;
    // Told now and then how far the render is: the share of the file's
    // frames that have reached the meter, 0 to 1, or -1 when the file does
    // not say how long it is.
    std::function<void(double done)> progress;
    // Set from elsewhere (a signal handler) to stop; the render then fails
    // and removes what it wrote.
    const std::atomic<bool>* stop = nullptr;
};

struct RenderReport {
    int64_t frames = 0;
    double video_seconds = 0;
    double audio_seconds = 0;
    int alerts = 0;       // images the meter could not use (reported on stderr)
    std::string problem;  // the file ended early: what was read is in the video
    std::string note;     // the sound resampled for its encoder: said, not a failure
};

// Whether the output may be written, before any work: the one rule for
// outputs (storage/OutputFile.h), over each file of a PNG sequence that
// exists.
OutputRefusal check_render_output(const RenderJob& job);

// True when the video was written; else false and a message, and nothing
// of the output is left.
bool render_video(const RenderJob& job, RenderReport* report, std::string* error);
