// What the video writer's tracks share: owning pointers for FFmpeg's
// objects, its error texts, and the loop that hands an encoder's packets to
// the muxer.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <memory>
#include <string>

struct CodecContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// FFmpeg's text for an error code.
std::string av_error_text(int code);

// An encoder and the stream its packets go to.
struct EncodedStream {
    AVFormatContext* container = nullptr;  // not owned
    AVStream* stream = nullptr;            // owned by the container
    CodecContextPtr codec;
    PacketPtr packet;
    // Added to every packet's timestamps, in the encoder's time base.
    int64_t pts_offset = 0;

    // Creates the stream and a context for FFmpeg's encoder `name`, with
    // the container's wish for global headers. `what` the encoder makes
    // ("pictures", "sound") is for the error message.
    bool Create(AVFormatContext* format, const char* name, const char* what, std::string* error);
    // Opens the encoder with `options` and copies its parameters to the
    // stream. Options the encoder does not know are an error.
    bool Open(AVDictionary** options, std::string* error);
    // Sends `frame` (null: the end) to the encoder and writes every packet
    // it gives back, in the stream's time base.
    bool Send(const AVFrame* frame, std::string* error);
};
