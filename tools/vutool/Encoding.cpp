#include "tools/vutool/Encoding.h"

extern "C" {
#include <libavutil/error.h>
}

std::string av_error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

bool EncodedStream::Create(AVFormatContext* format, const char* name, const char* what,
                           std::string* error) {
    container = format;
    const AVCodec* encoder = avcodec_find_encoder_by_name(name);
    if (!encoder) {
        *error = std::string("cannot encode ") + what + " with " + name +
                 ": this FFmpeg has no such encoder";
        return false;
    }
    stream = avformat_new_stream(format, nullptr);
    codec.reset(avcodec_alloc_context3(encoder));
    packet.reset(av_packet_alloc());
    if (!stream || !codec || !packet) {
        *error = "out of memory";
        return false;
    }
    if (format->oformat->flags & AVFMT_GLOBALHEADER) {
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    return true;
}

bool EncodedStream::Open(AVDictionary** options, std::string* error) {
    const std::string name = codec->codec->name;
    int result = avcodec_open2(codec.get(), codec->codec, options);
    if (result < 0) {
        *error = "cannot open the " + name + " encoder: " + av_error_text(result);
        return false;
    }
    if (const AVDictionaryEntry* unknown =
            av_dict_get(*options, "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
        *error = "the " + name + " encoder does not know the option " + unknown->key;
        return false;
    }
    result = avcodec_parameters_from_context(stream->codecpar, codec.get());
    if (result < 0) {
        *error = av_error_text(result);
        return false;
    }
    stream->time_base = codec->time_base;
    return true;
}

bool EncodedStream::Send(const AVFrame* frame, std::string* error) {
    int result = avcodec_send_frame(codec.get(), frame);
    if (result < 0) {
        *error =
            std::string("the ") + codec->codec->name + " encoder failed: " + av_error_text(result);
        return false;
    }
    for (;;) {
        result = avcodec_receive_packet(codec.get(), packet.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return true;
        }
        if (result < 0) {
            *error = std::string("the ") + codec->codec->name +
                     " encoder failed: " + av_error_text(result);
            return false;
        }
        if (pts_offset != 0) {
            packet->pts += pts_offset;
            packet->dts += pts_offset;
        }
        av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // Takes the packet's data over and leaves the packet blank.
        result = av_interleaved_write_frame(container, packet.get());
        if (result < 0) {
            *error = "cannot write the video: " + av_error_text(result);
            return false;
        }
    }
}
