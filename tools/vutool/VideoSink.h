// Where `vutool render` puts its frames and sound: a video file written by
// FFmpeg's libraries.
//
// The writer lives in a module of its own, vutool_video.so, loaded when the
// first video is opened: FFmpeg's libraries and the codecs they bring are a
// hundred shared libraries, and every other vutool command starts without
// them. The module is looked for beside the executable, then where it is
// installed: the add-on's folder, VU_ADDON_DIR_FROM_BIN from there (../lib/vu-meter
// with the usual library directory).
//
// Every file goes through the one rule for outputs (storage/OutputFile.h):
// nothing that exists is replaced without -y, nothing that is read is
// written, and nothing half-written is left behind. A single file is written
// beside the output and put in place once it is complete; a sequence of PNG
// files writes each file whole, and when the video cannot be finished
// removes the files it made (not those it replaced). A sink destroyed before
// Finish succeeded removes what it made.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "storage/OutputFile.h"
#include "tools/vutool/VideoFormat.h"

struct VideoSettings {
    VideoFormat format = VideoFormat::kMp4;
    int width = 0;  // even for H.264 and VP9
    int height = 0;
    int fps = 30;  // frames a second: fps / fps_den (30000 / 1001 for 29.97)
    int fps_den = 1;
    int crf = -1;  // H.264's and VP9's constant quality; -1: the writer's own
    // The pictures' alpha bytes are their opacity (for a format that takes
    // alpha); otherwise they are ignored and the video is opaque.
    bool transparent = false;
    int audio_rate = 0;  // frames a second of the sound; 0: no sound
    int threads = 0;     // the picture encoder's threads; 0: its own choice
    OutputRule output;   // -y and the files the render reads
};

class VideoSink {
public:
    virtual ~VideoSink() = default;

    // A GIF learns its colours from sample frames, given before the first
    // AddFrame; other formats need none.
    virtual bool NeedsSamples() const = 0;
    virtual bool Sample(const uint8_t* pixels, int bytes_per_row, std::string* error) = 0;

    // The next picture: rows of B, G, R, A pixels of the settings' size
    // (straight, not premultiplied, alpha when transparent).
    virtual bool AddFrame(const uint8_t* pixels, int bytes_per_row, std::string* error) = 0;
    // The sound that follows what was added before: interleaved 16-bit
    // stereo. Ignored without a sound track.
    virtual bool AddAudio(const int16_t* samples, int frames, std::string* error) = 0;
    // Ends both tracks, completes the file and puts it in place.
    virtual bool Finish(std::string* error) = 0;

    virtual int64_t FramesAdded() const = 0;
    // What the video has that differs from what was asked, for the user:
    // "... cannot take 1 Hz: the sound is resampled to 7350 Hz"; or empty.
    virtual std::string Note() const { return {}; }
};

// Opens `out` for writing a video. Null and a message when the module
// cannot be loaded, `out` cannot be written or an encoder cannot be set up.
std::unique_ptr<VideoSink> open_video(const std::string& out, const VideoSettings& settings,
                                      std::string* error);

// The module's one entry point, for open_video.
using OpenVideoFunction = VideoSink* (*)(const std::string& out, const VideoSettings& settings,
                                         std::string* error);
constexpr const char* OPEN_VIDEO_SYMBOL = "vutool_open_video";
constexpr const char* VIDEO_MODULE_NAME = "vutool_video.so";
