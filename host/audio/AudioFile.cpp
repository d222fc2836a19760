#include "host/audio/AudioFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/audio/FfmpegSource.h"
#include "host/audio/FileSource.h"
#include "host/audio/RegularFile.h"

namespace vuplay {

namespace {

std::string not_readable(const std::string& name, const std::string& reasons) {
    return name + ": not an audio file vuplay can read (" + reasons + ")";
}

}  // namespace

std::unique_ptr<AudioSource> open_audio_file(const std::string& path, std::string* error) {
    std::string ignored;
    error = error ? error : &ignored;
    std::string reason;
    if (path == kStandardInputName) {
        // A copy, so that standard input itself stays open for whoever else
        // looks at it.
        const int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            *error = "standard input: " + std::string(std::strerror(errno));
            return nullptr;
        }
        std::unique_ptr<AudioSource> stream = FfmpegSource::Open(fd, "standard input", &reason);
        if (!stream) {
            *error = not_readable("standard input", "FFmpeg: " + reason);
        }
        return stream;
    }
    std::string refusal;
    if (std::unique_ptr<AudioSource> file = FileSource::Open(path, error, &refusal)) {
        return file;
    }
    if (refusal.empty()) {
        return nullptr;  // not there, not a regular file: said by FileSource
    }
    if (refusal.back() == '.') {
        refusal.pop_back();  // "Format not recognised." within the sentence
    }
    const int fd = open_regular_file(path, &reason);
    if (fd < 0) {
        *error = path + ": cannot read as audio: " + reason;
        return nullptr;
    }
    std::unique_ptr<FfmpegSource> decoded = FfmpegSource::Open(fd, path, &reason);
    if (!decoded) {
        *error = not_readable(path, "libsndfile: " + refusal + "; FFmpeg: " + reason);
    }
    return decoded;
}

std::string no_audio_problem(const std::string& name, int64_t declaredFrames,
                             const std::string& reason) {
    if (!reason.empty()) {
        return name + ": damaged (" + reason + ")";
    }
    if (declaredFrames > 0) {
        return name + ": damaged (none of the " + std::to_string(declaredFrames) +
               " frames it declares could be read)";
    }
    return name + ": holds no audio";
}

}  // namespace vuplay
