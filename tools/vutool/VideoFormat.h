// The kinds of video `vutool render` writes, told apart by the output's
// name: its extension, or a %d pattern for a sequence of PNG files.
#pragma once

#include <string>

enum class VideoFormat {
    kMp4,          // H.264 (yuv420p), AAC
    kWebm,         // VP9 (yuv420p), Opus at 48 kHz
    kMkv,          // H.264 (yuv420p), FLAC
    kGif,          // animated, with a palette made for the meter; no sound
    kPngSequence,  // one RGB PNG a frame (RGBA when transparent); no sound
    kMov,          // QuickTime: ProRes (4444 with alpha when transparent, else
                   // 422 HQ), or QuickTime Animation where FFmpeg has no
                   // ProRes encoder; 16-bit PCM
};

// The format `out` names, or false and a message for a name that names
// none (another extension, a pattern that is not one %d before .png).
bool video_format_of(const std::string& out, VideoFormat* format, std::string* error);

// Of a %d pattern: the folder its files go to ("." when it names none), and
// whether `leaf` is the name of one of its files (frames/%05d.png makes
// 00000.png and 123456.png, not 0.png).
std::string frame_pattern_directory(const std::string& pattern);
bool frame_pattern_makes(const std::string& pattern, const std::string& leaf);

// Whether the format can carry a transparent background (an alpha channel):
// .webm (VP9 with alpha), .mov and PNG sequences.
bool video_format_takes_alpha(VideoFormat format);

// Whether the format's pictures must have an even width and height (4:2:0
// chroma: H.264 and VP9).
bool video_format_needs_even_size(VideoFormat format);

// Whether the format carries sound at all.
bool video_format_has_audio(VideoFormat format);

// The most frames a second the format shows as they are meant: a GIF's
// delays are whole hundredths of a second, and browsers stretch one of less
// than two hundredths to ten.
constexpr int GIF_MAX_FPS = 50;
int video_format_max_fps(VideoFormat format);

// Whether the format's picture encoder takes a constant quality (--crf):
// H.264's 0 to 51 and VP9's 0 to 63, lower being better.
bool video_format_takes_crf(VideoFormat format);
int video_format_max_crf(VideoFormat format);
