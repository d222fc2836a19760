#include "tools/vutool/VideoWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/vutool/AudioTrack.h"
#include "tools/vutool/Encoding.h"
#include "tools/vutool/VideoTrack.h"

namespace {

const char* container_name(VideoFormat format) {
    switch (format) {
        case VideoFormat::kMp4:
            return "mp4";
        case VideoFormat::kWebm:
            return "webm";
        case VideoFormat::kMkv:
            return "matroska";
        case VideoFormat::kGif:
            return "gif";
        case VideoFormat::kPngSequence:
            break;
    }
    return "image2";
}

std::string directory_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates an empty hidden file beside `out`, with the permissions a new
// file gets, and returns its name; empty (errno set) when it cannot.
std::string create_temporary_beside(const std::string& out) {
    const size_t slash = out.find_last_of('/');
    const std::string leaf = slash == std::string::npos ? out : out.substr(slash + 1);
    const std::string directory =
        slash == std::string::npos ? std::string() : out.substr(0, slash + 1);
    std::string name = directory + "." + leaf + ".XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd < 0) {
        return std::string();
    }
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    return buffer.data();
}

// The name of frame `index` of a %d pattern.
std::string frame_name(const std::string& pattern, int64_t index) {
    std::vector<char> name(pattern.size() + 32);
    av_get_frame_filename2(name.data(), int(name.size()), pattern.c_str(), int(index), 0);
    return name.data();
}

std::string cannot_write(const std::string& what, int code) {
    return "cannot write " + what + ": " + std::strerror(code);
}

}  // namespace

// The module's entry point (see VideoSink.h); the only symbol it exports.
extern "C" __attribute__((visibility("default"))) VideoSink* vutool_open_video(
    const std::string& out, const VideoSettings& settings, std::string* error) {
    return VideoWriter::Open(out, settings, error).release();
}

std::unique_ptr<VideoWriter> VideoWriter::Open(const std::string& out,
                                               const VideoSettings& settings, std::string* error) {
    // The encoders' statistics and notes are not for the user; their errors
    // are, beside ours.
    av_log_set_level(AV_LOG_ERROR);
    std::unique_ptr<VideoWriter> writer(new VideoWriter);
    writer->fOut = out;
    writer->fSettings = settings;
    std::string url = out;
    if (settings.format == VideoFormat::kPngSequence) {
        const std::string directory = directory_of(out);
        struct stat status {};
        if (stat(directory.c_str(), &status) != 0 || access(directory.c_str(), W_OK) != 0) {
            *error = cannot_write("into " + directory, errno);
            return nullptr;
        }
    } else {
        struct stat status {};
        if (stat(out.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            *error = "cannot write " + out + ": it is a directory";
            return nullptr;
        }
        writer->fTemporary = create_temporary_beside(out);
        if (writer->fTemporary.empty()) {
            *error = cannot_write(out, errno);
            return nullptr;
        }
        url = writer->fTemporary;
    }

    int result = avformat_alloc_output_context2(&writer->fContainer, nullptr,
                                                container_name(settings.format), url.c_str());
    if (result < 0) {
        *error = "cannot write " + out + ": " + av_error_text(result);
        return nullptr;
    }
    AVFormatContext* container = writer->fContainer;
    writer->fVideo = VideoTrack::Create(container, settings, error);
    if (!writer->fVideo) {
        return nullptr;
    }
    if (settings.audio_rate > 0 && video_format_has_audio(settings.format)) {
        writer->fAudio = AudioTrack::Create(container, settings.format, settings.audio_rate, error);
        if (!writer->fAudio) {
            return nullptr;
        }
    }
    if (!(container->oformat->flags & AVFMT_NOFILE)) {
        result = avio_open(&container->pb, url.c_str(), AVIO_FLAG_WRITE);
        if (result < 0) {
            *error = "cannot write " + out + ": " + av_error_text(result);
            return nullptr;
        }
    }

    // The sound starts with the first frame: an encoder's priming samples
    // (AAC's, Opus's pre-skip) come before 0 and the container says so (an
    // edit list, Matroska's codec delay), rather than everything being
    // shifted later to make those timestamps positive.
    container->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    AVDictionary* options = nullptr;
    if (settings.format == VideoFormat::kMp4) {
        // The index first, so that a browser can start playing at once.
        av_dict_set(&options, "movflags", "+faststart", 0);
    } else if (settings.format == VideoFormat::kPngSequence) {
        // Frame N is the picture at N / fps seconds.
        av_dict_set(&options, "start_number", "0", 0);
        av_dict_set(&options, "atomic_writing", "1", 0);
    }
    result = avformat_write_header(container, &options);
    av_dict_free(&options);
    if (result < 0) {
        *error = "cannot write " + out + ": " + av_error_text(result);
        return nullptr;
    }
    return writer;
}

VideoWriter::~VideoWriter() {
    if (fContainer && fContainer->pb) {
        avio_closep(&fContainer->pb);
    }
    avformat_free_context(fContainer);
    if (!fFinished) {
        RemoveWritten();
    }
}

void VideoWriter::RemoveWritten() {
    if (!fTemporary.empty()) {
        unlink(fTemporary.c_str());
        return;
    }
    if (fSettings.format == VideoFormat::kPngSequence && fVideo) {
        // The frame the muxer was writing when it failed may be there too.
        for (int64_t index = 0; index <= fVideo->FramesAdded(); ++index) {
            const std::string name = frame_name(fOut, index);
            unlink(name.c_str());
            unlink((name + ".tmp").c_str());
        }
    }
}

bool VideoWriter::NeedsSamples() const {
    return fVideo->NeedsSamples();
}

bool VideoWriter::Sample(const uint8_t* pixels, int bytes_per_row, std::string* error) {
    return fVideo->Sample(pixels, bytes_per_row, error);
}

bool VideoWriter::AddFrame(const uint8_t* pixels, int bytes_per_row, std::string* error) {
    return fVideo->Add(pixels, bytes_per_row, error);
}

bool VideoWriter::AddAudio(const int16_t* samples, int frames, std::string* error) {
    return !fAudio || fAudio->Add(samples, frames, error);
}

int64_t VideoWriter::FramesAdded() const {
    return fVideo->FramesAdded();
}

bool VideoWriter::Finish(std::string* error) {
    if (!fVideo->Finish(error) || (fAudio && !fAudio->Finish(error))) {
        return false;
    }
    int result = av_write_trailer(fContainer);
    if (result < 0) {
        *error = "cannot write " + fOut + ": " + av_error_text(result);
        return false;
    }
    if (fContainer->pb) {
        result = avio_closep(&fContainer->pb);
        if (result < 0) {
            *error = "cannot write " + fOut + ": " + av_error_text(result);
            return false;
        }
    }
    if (!fTemporary.empty() && rename(fTemporary.c_str(), fOut.c_str()) != 0) {
        *error = cannot_write(fOut, errno);
        return false;
    }
    fFinished = true;
    return true;
}
