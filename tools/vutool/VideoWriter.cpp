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
        case VideoFormat::kMov:
            return "mov";
        case VideoFormat::kPngSequence:
            break;
    }
    return "image2";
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
    if (settings.format != VideoFormat::kPngSequence) {
        if (const OutputRefusal refusal = writer->fOutput.Open(out, settings.output, true)) {
            *error = refusal.message;
            return nullptr;
        }
        url = writer->fOutput.WritePath();
    }

    int result = avformat_alloc_output_context2(&writer->fContainer, nullptr,
                                                container_name(settings.format), url.c_str());
    if (result < 0) {
        *error = "cannot write " + out + ": " + av_error_text(result);
        return nullptr;
    }
    AVFormatContext* container = writer->fContainer;
    if (settings.format == VideoFormat::kPngSequence) {
        // Each frame's file goes through the rule for outputs.
        container->opaque = writer.get();
        container->io_open = OpenFrameFile;
        container->io_close2 = CloseFrameFile;
    }
    writer->fVideo = VideoTrack::Create(container, settings, error);
    if (!writer->fVideo) {
        return nullptr;
    }
    if (settings.audio_rate > 0 && video_format_has_audio(settings.format)) {
        writer->fAudio = AudioTrack::Create(container, settings.format, settings.audio_rate, error,
                                            &writer->fNote);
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
    }
    result = avformat_write_header(container, &options);
    av_dict_free(&options);
    if (result < 0) {
        *error = "cannot write " + out + ": " + av_error_text(result);
        return nullptr;
    }
    return writer;
}

// The muxer's opening of a frame's file: an OutputFile beside it, which the
// muxer writes by name.
int VideoWriter::OpenFrameFile(AVFormatContext* container, AVIOContext** pb, const char* url,
                               int flags, AVDictionary** options) {
    auto* self = static_cast<VideoWriter*>(container->opaque);
    auto file = std::make_unique<OutputFile>();
    if (const OutputRefusal refusal = file->Open(url, self->fSettings.output, true)) {
        if (self->fSequenceError.empty()) {
            self->fSequenceError = refusal.message;
        }
        return AVERROR(refusal.error ? refusal.error : EEXIST);
    }
    const int result =
        avio_open2(pb, file->WritePath().c_str(), flags, &container->interrupt_callback, options);
    if (result < 0) {
        if (self->fSequenceError.empty()) {
            self->fSequenceError =
                "cannot write " + std::string(url) + ": " + av_error_text(result);
        }
        return result;
    }
    self->fFrameFiles[*pb] = std::move(file);
    return 0;
}

// The muxer's closing of it: every write checked, then the file put in place.
int VideoWriter::CloseFrameFile(AVFormatContext* container, AVIOContext* pb) {
    auto* self = static_cast<VideoWriter*>(container->opaque);
    avio_flush(pb);
    const int failed = pb->error;
    const int closed = avio_close(pb);
    const auto found = self->fFrameFiles.find(pb);
    if (found == self->fFrameFiles.end()) {
        return closed;
    }
    std::unique_ptr<OutputFile> file = std::move(found->second);
    self->fFrameFiles.erase(found);
    OutputRefusal refusal;
    if (failed < 0 || closed < 0) {
        refusal = file->Failed(AVUNERROR(failed < 0 ? failed : closed));
    } else {
        refusal = file->Commit();
    }
    if (refusal) {
        if (self->fSequenceError.empty()) {
            self->fSequenceError = refusal.message;
        }
        return AVERROR(refusal.error ? refusal.error : EIO);
    }
    if (file->Created()) {
        self->fMade.push_back(file->Path());
    }
    return 0;
}

// Whether a frame's file failed; the muxer does not always pass that on.
bool VideoWriter::SequenceFailed(std::string* error) {
    if (fSequenceError.empty()) {
        return false;
    }
    *error = fSequenceError;
    return true;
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

// A single file's temporary goes with fOutput; of a sequence, the files this
// render made, and only those.
void VideoWriter::RemoveWritten() {
    for (const std::string& name : fMade) {
        unlink(name.c_str());
    }
    fMade.clear();
}

bool VideoWriter::NeedsSamples() const {
    return fVideo->NeedsSamples();
}

bool VideoWriter::Sample(const uint8_t* pixels, int bytes_per_row, std::string* error) {
    return fVideo->Sample(pixels, bytes_per_row, error);
}

bool VideoWriter::AddFrame(const uint8_t* pixels, int bytes_per_row, std::string* error) {
    const bool added = fVideo->Add(pixels, bytes_per_row, error);
    // A frame's file that failed says better than the muxer what went wrong.
    return !SequenceFailed(error) && added;
}

bool VideoWriter::AddAudio(const int16_t* samples, int frames, std::string* error) {
    return !fAudio || fAudio->Add(samples, frames, error);
}

std::string VideoWriter::Note() const {
    return fNote;
}

int64_t VideoWriter::FramesAdded() const {
    return fVideo->FramesAdded();
}

bool VideoWriter::Finish(std::string* error) {
    const bool ended = fVideo->Finish(error) && (!fAudio || fAudio->Finish(error));
    if (SequenceFailed(error) || !ended) {
        return false;
    }
    int result = av_write_trailer(fContainer);
    if (SequenceFailed(error)) {
        return false;
    }
    if (result < 0) {
        *error = "cannot write " + fOut + ": " + av_error_text(result);
        return false;
    }
    if (fContainer->pb) {
        avio_flush(fContainer->pb);
        const int failed = fContainer->pb->error;
        result = avio_closep(&fContainer->pb);
        if (failed < 0 || result < 0) {
            *error = "cannot write " + fOut + ": " + av_error_text(failed < 0 ? failed : result);
            return false;
        }
    }
    if (fSettings.format != VideoFormat::kPngSequence) {
        if (const OutputRefusal refusal = fOutput.Commit()) {
            *error = refusal.message;
            return false;
        }
    }
    fFinished = true;
    return true;
}
