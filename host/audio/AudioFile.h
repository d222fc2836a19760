// Where the player and every vutool command open an audio file, so that all
// read the same formats and say the same about a file they cannot read.
//
// A path goes to libsndfile first (FileSource: exact lengths, truncation
// found) and to FFmpeg for what libsndfile does not read (FfmpegSource: AAC
// and ALAC in .m4a/.mp4, WMA...). "-" is standard input, which FFmpeg probes.
#pragma once

#include <memory>
#include <string>

#include "host/audio/AudioSource.h"

namespace vuplay {

// What stands for standard input on a command line.
constexpr const char* kStandardInputName = "-";

// Null and a message naming the file when it cannot be read: not there, not
// a regular file, or "NAME: not an audio file vuplay can read (...)" with
// each library's reason.
std::unique_ptr<AudioSource> open_audio_file(const std::string& path, std::string* error);

// What a source says of a file read to its end without one frame of audio,
// the same for every command: "NAME: holds no audio" for a file that has
// none (a header and nothing after it), "NAME: damaged (REASON)" for one
// that promised audio (`declaredFrames` above 0, or a decoder's `reason`)
// and gave none. Such a file counts as one that could not be read.
std::string no_audio_problem(const std::string& name, int64_t declaredFrames,
                             const std::string& reason);

}  // namespace vuplay
