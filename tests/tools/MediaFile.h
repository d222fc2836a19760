// Reading back the videos vutool writes, through FFmpeg's libraries, as a
// player would: the streams and their codecs, the frames and how long each
// stream lasts, one picture, and where a sound's loudest sample falls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct StreamFacts {
    std::string kind;   // "video" or "audio"
    std::string codec;  // FFmpeg's name: "h264", "aac", "vp9", "opus", ...
    int width = 0;
    int height = 0;
    std::string pixels;  // the pictures' pixel format: "yuv420p", "pal8", ...
    int sample_rate = 0;
    int channels = 0;
    int64_t packets = 0;  // for pictures, the frames
    double start = 0;     // seconds
    double duration = 0;  // seconds, from the first packet to the end of the last
};

struct MediaFacts {
    std::string error;  // empty when the file could be read
    std::vector<StreamFacts> streams;
};

MediaFacts probe_media(const std::string& path);

// Picture `index` (from 0) decoded to 8-bit RGB, `width` * `height` * 3
// bytes; empty when there is no such picture.
std::vector<uint8_t> decode_picture(const std::string& path, int index, int* width, int* height);
// The same with its alpha: `width` * `height` * 4 bytes R, G, B, A (alpha
// 255 where the file has none; a WebM's alpha decoded as libvpx does).
std::vector<uint8_t> decode_picture_rgba(const std::string& path, int index, int* width,
                                         int* height);

// The sound decoded as a player plays it (priming samples dropped): when its
// loudest sample plays, in seconds on the file's clock (the clock the
// pictures' timestamps are on), or NaN. `rate` is the decoded rate.
double loudest_sample_time(const std::string& path, int* rate);
