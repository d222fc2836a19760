// Sections: the decoder's FFmpeg objects and the file they read; opening;
// decoding into the pending floats; blocks; seeking.
#include "host/audio/FfmpegSource.h"

#include "host/audio/AudioFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

namespace vuplay {

namespace {

std::string av_reason(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// FFmpeg reads the file through these, so that it reads the very file (or
// pipe) that was opened and checked, by its descriptor.
int read_fd(void* opaque, uint8_t* buffer, int size) {
    const int fd = *static_cast<int*>(opaque);
    while (true) {
        const ssize_t n = read(fd, buffer, size_t(size));
        if (n > 0) {
            return int(n);
        }
        if (n == 0) {
            return AVERROR_EOF;
        }
        if (errno != EINTR) {
            return AVERROR(errno);
        }
    }
}

int64_t seek_fd(void* opaque, int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    if (whence == AVSEEK_SIZE) {
        struct stat st {};
        return fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
    }
    const off_t at = lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

// Where a channel FFmpeg names sits for the downmix; false for one the
// downmix has no place for (then the usual layout for the count is taken).
bool role_of(AVChannel channel, ChannelRole* role) {
    switch (channel) {
        case AV_CHAN_FRONT_LEFT:
        case AV_CHAN_FRONT_LEFT_OF_CENTER:
            *role = ChannelRole::Left;
            return true;
        case AV_CHAN_FRONT_RIGHT:
        case AV_CHAN_FRONT_RIGHT_OF_CENTER:
            *role = ChannelRole::Right;
            return true;
        case AV_CHAN_FRONT_CENTER:
            *role = ChannelRole::Center;
            return true;
        case AV_CHAN_LOW_FREQUENCY:
        case AV_CHAN_LOW_FREQUENCY_2:
            *role = ChannelRole::Lfe;
            return true;
        case AV_CHAN_BACK_LEFT:
        case AV_CHAN_SIDE_LEFT:
        case AV_CHAN_TOP_FRONT_LEFT:
        case AV_CHAN_TOP_BACK_LEFT:
        case AV_CHAN_WIDE_LEFT:
        case AV_CHAN_SURROUND_DIRECT_LEFT:
            *role = ChannelRole::SurroundL;
            return true;
        case AV_CHAN_BACK_RIGHT:
        case AV_CHAN_SIDE_RIGHT:
        case AV_CHAN_TOP_FRONT_RIGHT:
        case AV_CHAN_TOP_BACK_RIGHT:
        case AV_CHAN_WIDE_RIGHT:
        case AV_CHAN_SURROUND_DIRECT_RIGHT:
            *role = ChannelRole::SurroundR;
            return true;
        case AV_CHAN_BACK_CENTER:
        case AV_CHAN_TOP_CENTER:
        case AV_CHAN_TOP_FRONT_CENTER:
        case AV_CHAN_TOP_BACK_CENTER:
            *role = ChannelRole::RearCenter;
            return true;
        default:
            return false;
    }
}

// Mono and stereo as libsndfile's files are mixed; more channels by the
// layout the file names, where it names every channel.
StereoMix mix_for(const AVChannelLayout& layout) {
    const int channels = layout.nb_channels;
    if (channels <= 2 || layout.order != AV_CHANNEL_ORDER_NATIVE) {
        return StereoMix(channels);
    }
    std::vector<ChannelRole> roles;
    for (int i = 0; i < channels; ++i) {
        ChannelRole role{};
        if (!role_of(av_channel_layout_channel_from_index(&layout, unsigned(i)), &role)) {
            return StereoMix(channels);
        }
        roles.push_back(role);
    }
    return StereoMix(roles);
}

}  // namespace

// ---- the decoder's objects ----

struct FfmpegSource::Decoder {
    int fd = -1;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwrContext* converter = nullptr;
    int converterFormat = -1;  // the sample format `converter` was made for
    int stream = -1;
    bool drained = false;  // the end of the file was sent to the decoder

    ~Decoder() {
        swr_free(&converter);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (fd >= 0) {
            close(fd);
        }
    }

    AVStream* Stream() const { return format->streams[stream]; }
};

// ---- opening ----

std::unique_ptr<FfmpegSource> FfmpegSource::Open(int fd, const std::string& name,
                                                 std::string* reason) {
    // FFmpeg's own complaints would come on top of the reason given here.
    av_log_set_level(AV_LOG_QUIET);
    auto decoder = std::make_unique<Decoder>();
    decoder->fd = fd;
    struct stat st {};
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    constexpr int kBufferBytes = 64 * 1024;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferBytes));
    decoder->io = buffer ? avio_alloc_context(buffer, kBufferBytes, 0, &decoder->fd, read_fd,
                                              nullptr, regular ? seek_fd : nullptr)
                         : nullptr;
    decoder->format = avformat_alloc_context();
    decoder->packet = av_packet_alloc();
    decoder->frame = av_frame_alloc();
    if (!decoder->io || !decoder->format || !decoder->packet || !decoder->frame) {
        if (!decoder->io) {
            av_free(buffer);
        }
        *reason = "out of memory";
        return nullptr;
    }
    decoder->io->seekable = regular ? AVIO_SEEKABLE_NORMAL : 0;
    decoder->format->pb = decoder->io;
    decoder->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The name helps the probe (by its extension); a failed open frees the
    // context.
    int code = avformat_open_input(&decoder->format, regular ? name.c_str() : "", nullptr, nullptr);
    if (code < 0) {
        *reason = av_reason(code);
        return nullptr;
    }
    code = avformat_find_stream_info(decoder->format, nullptr);
    if (code < 0) {
        *reason = av_reason(code);
        return nullptr;
    }
    const AVCodec* codec = nullptr;
    decoder->stream = av_find_best_stream(decoder->format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (decoder->stream < 0) {
        *reason = decoder->stream == AVERROR_STREAM_NOT_FOUND ? "no audio stream"
                                                              : av_reason(decoder->stream);
        return nullptr;
    }
    for (unsigned i = 0; i < decoder->format->nb_streams; ++i) {
        if (int(i) != decoder->stream) {
            decoder->format->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    AVStream* stream = decoder->Stream();
    decoder->codec = avcodec_alloc_context3(codec);
    if (!decoder->codec) {
        *reason = "out of memory";
        return nullptr;
    }
    code = avcodec_parameters_to_context(decoder->codec, stream->codecpar);
    if (code >= 0) {
        decoder->codec->pkt_timebase = stream->time_base;
        code = avcodec_open2(decoder->codec, codec, nullptr);
    }
    if (code < 0) {
        *reason = av_reason(code);
        return nullptr;
    }
    if (decoder->codec->sample_rate < 1 || decoder->codec->ch_layout.nb_channels < 1) {
        *reason = "no channels or no sample rate";
        return nullptr;
    }
    StereoMix mix = mix_for(decoder->codec->ch_layout);
    return std::unique_ptr<FfmpegSource>(
        new FfmpegSource(std::move(decoder), name, std::move(mix)));
}

FfmpegSource::FfmpegSource(std::unique_ptr<Decoder> decoder, std::string name, StereoMix mix)
    : fDecoder(std::move(decoder)),
      fName(std::move(name)),
      fRate(fDecoder->codec->sample_rate),
      fSeekable(fDecoder->io->seekable != 0),
      fMix(std::move(mix)),
      fScratch(size_t(kBlockFrames) * size_t(fMix.Channels())) {
    const AVStream* stream = fDecoder->Stream();
    const AVRational perFrame{1, fRate};
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        fTotalFrames = av_rescale_q(stream->duration, stream->time_base, perFrame);
    } else if (fDecoder->format->duration != AV_NOPTS_VALUE && fDecoder->format->duration > 0) {
        fTotalFrames = av_rescale_q(fDecoder->format->duration, AV_TIME_BASE_Q, perFrame);
    }
}

FfmpegSource::~FfmpegSource() = default;

// ---- decoding ----

// Decodes until one more frame is pending; false at the end or on an error
// that ends the stream (Problem() says which).
bool FfmpegSource::DecodeMore() {
    Decoder& d = *fDecoder;
    while (true) {
        int code = avcodec_receive_frame(d.codec, d.frame);
        if (code == 0) {
            const bool taken = TakeFrame();
            av_frame_unref(d.frame);
            return taken;
        }
        if (code == AVERROR_EOF) {
            return false;
        }
        if (code != AVERROR(EAGAIN)) {
            fReason = av_reason(code);
            fProblem = fName + ": read error: " + fReason;
            return false;
        }
        if (d.drained) {
            return false;
        }
        code = av_read_frame(d.format, d.packet);
        if (code < 0) {
            if (code != AVERROR_EOF) {
                fReason = av_reason(code);
                fProblem = fName + ": read error: " + fReason;
            }
            avcodec_send_packet(d.codec, nullptr);  // the decoder's last frames
            d.drained = true;
            continue;
        }
        if (d.packet->stream_index == d.stream) {
            code = avcodec_send_packet(d.codec, d.packet);
            // A damaged packet is passed over, as players do, and reported.
            if (code < 0 && code != AVERROR(EAGAIN) && fProblem.empty()) {
                fReason = av_reason(code);
                fProblem = fName + ": read error: " + fReason;
            }
        }
        av_packet_unref(d.packet);
    }
}

// The decoded frame in d.frame as floats at the end of fPending, less what a
// seek passes over. False when it cannot be converted.
bool FfmpegSource::TakeFrame() {
    Decoder& d = *fDecoder;
    AVFrame* frame = d.frame;
    const int channels = fMix.Channels();
    if (frame->ch_layout.nb_channels != channels || frame->nb_samples <= 0) {
        return true;  // a frame of another layout is passed over
    }
    if (!d.converter || d.converterFormat != frame->format) {
        swr_free(&d.converter);
        if (swr_alloc_set_opts2(&d.converter, &frame->ch_layout, AV_SAMPLE_FMT_FLT,
                                frame->sample_rate, &frame->ch_layout,
                                AVSampleFormat(frame->format), frame->sample_rate, 0,
                                nullptr) < 0 ||
            swr_init(d.converter) < 0) {
            fProblem = fName + ": cannot convert its samples";
            return false;
        }
        d.converterFormat = frame->format;
    }
    const size_t at = fPending.size();
    fPending.resize(at + size_t(frame->nb_samples) * size_t(channels));
    auto* out = reinterpret_cast<uint8_t*>(fPending.data() + at);
    const int converted =
        swr_convert(d.converter, &out, frame->nb_samples,
                    const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (converted < 0) {
        fPending.resize(at);
        fProblem = fName + ": cannot convert its samples";
        return false;
    }
    fPending.resize(at + size_t(converted) * size_t(channels));
    if (fSkipTo >= 0) {
        // Where this frame starts, from its time stamp.
        const AVStream* stream = d.Stream();
        int64_t ts = frame->best_effort_timestamp;
        if (ts != AV_NOPTS_VALUE) {
            if (stream->start_time != AV_NOPTS_VALUE) {
                ts -= stream->start_time;
            }
            const int64_t first = av_rescale_q(ts, stream->time_base, AVRational{1, fRate});
            const int64_t drop = std::clamp<int64_t>(fSkipTo - first, 0, converted);
            fPending.erase(fPending.begin() + std::ptrdiff_t(at),
                           fPending.begin() + std::ptrdiff_t(at + size_t(drop) * size_t(channels)));
            if (drop < converted) {
                fSkipTo = -1;
            }
        } else {
            fSkipTo = -1;
        }
    }
    return true;
}

// ---- blocks ----

int FfmpegSource::ReadBlock(Block& block) {
    if (fEnded) {
        return 0;
    }
    const size_t channels = size_t(fMix.Channels());
    int got = 0;
    while (got < kBlockFrames) {
        const size_t available = (fPending.size() - fPendingAt) / channels;
        if (available == 0) {
            fPending.clear();
            fPendingAt = 0;
            if (!DecodeMore()) {
                break;
            }
            continue;
        }
        const size_t take = std::min(available, size_t(kBlockFrames - got));
        std::copy_n(fPending.begin() + std::ptrdiff_t(fPendingAt), take * channels,
                    fScratch.begin() + std::ptrdiff_t(size_t(got) * channels));
        fPendingAt += take * channels;
        got += int(take);
    }
    fFramesRead += got;
    if (got < kBlockFrames) {
        fEnded = true;
        if (fFramesRead == 0) {
            fProblem = no_audio_problem(fName, fTotalFrames, fReason);
        }
    }
    if (got == 0) {
        return 0;
    }
    fMix.Convert(fScratch.data(), got, block.data());
    std::fill(block.begin() + 2 * got, block.end(), int16_t(0));
    return got;
}

// ---- seeking ----

bool FfmpegSource::Seek(int64_t frame) {
    if (!fSeekable || frame < 0 || (fTotalFrames >= 0 && frame > fTotalFrames)) {
        return false;
    }
    Decoder& d = *fDecoder;
    const AVStream* stream = d.Stream();
    int64_t ts = av_rescale_q(frame, AVRational{1, fRate}, stream->time_base);
    if (stream->start_time != AV_NOPTS_VALUE) {
        ts += stream->start_time;
    }
    // At or before the frame; the decoded frames before it are dropped.
    if (avformat_seek_file(d.format, d.stream, INT64_MIN, ts, ts, 0) < 0) {
        return false;
    }
    avcodec_flush_buffers(d.codec);
    d.drained = false;
    fPending.clear();
    fPendingAt = 0;
    fSkipTo = frame;
    fEnded = false;
    fProblem.clear();
    fReason.clear();
    fFramesRead = frame;
    return true;
}

}  // namespace vuplay
