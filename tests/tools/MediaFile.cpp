#include "MediaFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

struct Input {
    AVFormatContext* format = nullptr;
    ~Input() { avformat_close_input(&format); }
    bool Open(const std::string& path) {
        return avformat_open_input(&format, path.c_str(), nullptr, nullptr) == 0 &&
               avformat_find_stream_info(format, nullptr) >= 0;
    }
};

struct Decoder {
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ~Decoder() {
        avcodec_free_context(&codec);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }
    bool Open(const AVStream* stream) {
        // FFmpeg's own VP9 decoder leaves a WebM's alpha out; libvpx's
        // decodes it, as a browser does.
        const AVDictionaryEntry* alpha = av_dict_get(stream->metadata, "alpha_mode", nullptr, 0);
        const AVCodec* decoder = stream->codecpar->codec_id == AV_CODEC_ID_VP9 && alpha &&
                                         std::string(alpha->value) == "1"
                                     ? avcodec_find_decoder_by_name("libvpx-vp9")
                                     : avcodec_find_decoder(stream->codecpar->codec_id);
        codec = avcodec_alloc_context3(decoder);
        if (!codec || avcodec_parameters_to_context(codec, stream->codecpar) < 0) {
            return false;
        }
        codec->pkt_timebase = stream->time_base;
        return avcodec_open2(codec, decoder, nullptr) == 0;
    }
};

// Decodes every frame of the best stream of `type` and hands each to
// `take`, which answers whether to go on.
bool decode_all(const std::string& path, AVMediaType type,
                const std::function<bool(const AVFrame&, AVRational)>& take) {
    Input input;
    if (!input.Open(path)) {
        return false;
    }
    const int index = av_find_best_stream(input.format, type, -1, -1, nullptr, 0);
    Decoder decoder;
    if (index < 0 || !decoder.Open(input.format->streams[index])) {
        return false;
    }
    bool going = true;
    auto drain = [&] {
        while (going && avcodec_receive_frame(decoder.codec, decoder.frame) == 0) {
            going = take(*decoder.frame, decoder.codec->pkt_timebase);
        }
    };
    while (going && av_read_frame(input.format, decoder.packet) >= 0) {
        if (decoder.packet->stream_index == index) {
            avcodec_send_packet(decoder.codec, decoder.packet);
            drain();
        }
        av_packet_unref(decoder.packet);
    }
    avcodec_send_packet(decoder.codec, nullptr);
    drain();
    return true;
}

}  // namespace

MediaFacts probe_media(const std::string& path) {
    MediaFacts facts;
    Input input;
    if (!input.Open(path)) {
        facts.error = "cannot open " + path;
        return facts;
    }
    const unsigned count = input.format->nb_streams;
    std::vector<int64_t> first(count, std::numeric_limits<int64_t>::max());
    std::vector<int64_t> end(count, std::numeric_limits<int64_t>::min());
    for (unsigned i = 0; i < count; ++i) {
        const AVCodecParameters* par = input.format->streams[i]->codecpar;
        StreamFacts stream;
        stream.kind = av_get_media_type_string(par->codec_type);
        stream.codec = avcodec_get_name(par->codec_id);
        stream.width = par->width;
        stream.height = par->height;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            const char* name = av_get_pix_fmt_name(AVPixelFormat(par->format));
            stream.pixels = name ? name : "";
        }
        stream.sample_rate = par->sample_rate;
        stream.channels = par->ch_layout.nb_channels;
        facts.streams.push_back(stream);
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input.format, packet) >= 0) {
        const unsigned i = unsigned(packet->stream_index);
        facts.streams[i].packets += 1;
        if (packet->pts != AV_NOPTS_VALUE) {
            first[i] = std::min(first[i], packet->pts);
            end[i] = std::max(end[i], packet->pts + packet->duration);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    for (unsigned i = 0; i < count; ++i) {
        const double unit = av_q2d(input.format->streams[i]->time_base);
        if (facts.streams[i].packets > 0) {
            facts.streams[i].start = double(first[i]) * unit;
            facts.streams[i].duration = double(end[i] - first[i]) * unit;
        }
    }
    return facts;
}

namespace {

std::vector<uint8_t> decode_picture_as(const std::string& path, int index, int* width, int* height,
                                       AVPixelFormat pixels, int bytes) {
    std::vector<uint8_t> out;
    int seen = 0;
    decode_all(path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame& frame, AVRational) {
        if (seen++ < index) {
            return true;
        }
        *width = frame.width;
        *height = frame.height;
        SwsContext* convert =
            sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format), frame.width,
                           frame.height, pixels, SWS_BILINEAR, nullptr, nullptr, nullptr);
        uint8_t* planes[4];
        int strides[4];
        if (convert &&
            av_image_alloc(planes, strides, frame.width, frame.height, pixels, 64) >= 0) {
            sws_scale(convert, frame.data, frame.linesize, 0, frame.height, planes, strides);
            for (int y = 0; y < frame.height; ++y) {
                const uint8_t* row = planes[0] + ptrdiff_t(y) * strides[0];
                out.insert(out.end(), row, row + frame.width * bytes);
            }
            av_freep(&planes[0]);
        }
        sws_freeContext(convert);
        return false;
    });
    return out;
}

}  // namespace

std::vector<uint8_t> decode_picture(const std::string& path, int index, int* width, int* height) {
    return decode_picture_as(path, index, width, height, AV_PIX_FMT_RGB24, 3);
}

std::vector<uint8_t> decode_picture_rgba(const std::string& path, int index, int* width,
                                         int* height) {
    return decode_picture_as(path, index, width, height, AV_PIX_FMT_RGBA, 4);
}

double loudest_sample_time(const std::string& path, int* rate) {
    double start = std::nan("");
    int64_t position = 0;
    int64_t loudest = -1;
    double peak = 0;
    const bool decoded =
        decode_all(path, AVMEDIA_TYPE_AUDIO, [&](const AVFrame& frame, AVRational unit) {
            *rate = frame.sample_rate;
            if (std::isnan(start)) {
                start = double(frame.best_effort_timestamp) * av_q2d(unit);
            }
            const bool planar = av_sample_fmt_is_planar(AVSampleFormat(frame.format));
            const int step = planar ? 1 : frame.ch_layout.nb_channels;
            for (int i = 0; i < frame.nb_samples; ++i) {
                double value = 0;
                switch (AVSampleFormat(frame.format)) {
                    case AV_SAMPLE_FMT_FLT:
                    case AV_SAMPLE_FMT_FLTP:
                        value = reinterpret_cast<const float*>(frame.data[0])[i * step];
                        break;
                    case AV_SAMPLE_FMT_S16:
                    case AV_SAMPLE_FMT_S16P:
                        value = reinterpret_cast<const int16_t*>(frame.data[0])[i * step] / 32768.0;
                        break;
                    case AV_SAMPLE_FMT_S32:
                    case AV_SAMPLE_FMT_S32P:
                        value = reinterpret_cast<const int32_t*>(frame.data[0])[i * step] /
                                2147483648.0;
                        break;
                    default:
                        return false;
                }
                if (std::fabs(value) > peak) {
                    peak = std::fabs(value);
                    loudest = position + i;
                }
            }
            position += frame.nb_samples;
            return true;
        });
    return decoded && loudest >= 0 ? start + double(loudest) / double(*rate) : std::nan("");
}
