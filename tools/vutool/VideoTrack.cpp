#include "tools/vutool/VideoTrack.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

#include "tools/vutool/GifPalette.h"

namespace {

struct VideoEncoder {
    const char* name;
    AVPixelFormat pixels;
    // Encoder options: name, value, ...; null ends them.
    const char* const* options;
};

// x264 at high quality (the needles are thin lines, and a 300 by 100 frame
// costs few bits whatever the quality) and at a speed that renders a song
// many times faster than it plays.
constexpr const char* kH264Options[] = {"preset", "superfast", "crf", "18", nullptr};
// Constant quality (it needs a bit rate of 0) at libvpx's real-time speed:
// its good-quality search is five times slower on these pictures for a
// file neither smaller nor better.
constexpr const char* kVp9Options[] = {"crf",      "28", "b",      "0", "deadline", "realtime",
                                       "cpu-used", "7",  "row-mt", "1", nullptr};
constexpr const char* kNoOptions[] = {nullptr};

// ProRes by FFmpeg's prores_ks: 4444 keeps a 16-bit alpha plane, 422 HQ is
// what editors take for an opaque picture of this quality.
constexpr const char* kProRes4444Options[] = {"profile", "4444", "alpha_bits", "16", nullptr};
constexpr const char* kProResHqOptions[] = {"profile", "hq", nullptr};

VideoEncoder video_encoder(VideoFormat format, bool transparent) {
    switch (format) {
        case VideoFormat::kWebm:
            return {"libvpx-vp9", transparent ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P,
                    kVp9Options};
        case VideoFormat::kGif:
            return {"gif", AV_PIX_FMT_PAL8, kNoOptions};
        case VideoFormat::kPngSequence:
            return {"png", transparent ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24, kNoOptions};
        case VideoFormat::kMov:
            if (avcodec_find_encoder_by_name("prores_ks")) {
                return transparent
                           ? VideoEncoder{"prores_ks", AV_PIX_FMT_YUVA444P10LE, kProRes4444Options}
                           : VideoEncoder{"prores_ks", AV_PIX_FMT_YUV422P10LE, kProResHqOptions};
            }
            // QuickTime Animation: lossless run lengths, alpha in its ARGB.
            return {"qtrle", transparent ? AV_PIX_FMT_ARGB : AV_PIX_FMT_RGB24, kNoOptions};
        default:
            return {"libx264", AV_PIX_FMT_YUV420P, kH264Options};
    }
}

// Whether the encoder's pixels are Y'CbCr (their colour matrix is set).
bool is_yuv(AVPixelFormat pixels) {
    const AVPixFmtDescriptor* described = av_pix_fmt_desc_get(pixels);
    return described && !(described->flags & AV_PIX_FMT_FLAG_RGB) &&
           !(described->flags & AV_PIX_FMT_FLAG_PAL);
}

FramePtr new_picture(AVPixelFormat format, int width, int height) {
    FramePtr frame(av_frame_alloc());
    if (!frame) {
        return nullptr;
    }
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        return nullptr;
    }
    return frame;
}

}  // namespace

std::unique_ptr<VideoTrack> VideoTrack::Create(AVFormatContext* container,
                                               const VideoSettings& settings, std::string* error) {
    const VideoFormat format = settings.format;
    const int width = settings.width;
    const int height = settings.height;
    const AVRational rate = {settings.fps, std::max(1, settings.fps_den)};
    std::unique_ptr<VideoTrack> track(new VideoTrack);
    const VideoEncoder choice = video_encoder(format, settings.transparent);
    if (!track->fEncoded.Create(container, choice.name, "pictures", error)) {
        return nullptr;
    }
    AVCodecContext* codec = track->fEncoded.codec.get();
    codec->width = width;
    codec->height = height;
    codec->pix_fmt = choice.pixels;
    codec->time_base = av_inv_q(rate);
    codec->framerate = rate;
    codec->sample_aspect_ratio = AVRational{1, 1};
    // x264 and libvpx run threads of their own. The PNG, ProRes and
    // Animation encoders would take libavcodec's frame or slice threads, whose hand-overs of
    // reference-counted buffers inside FFmpeg ThreadSanitizer cannot follow; a 300 by 100 PNG needs
    // no help.
    const bool own_threads = format != VideoFormat::kPngSequence && format != VideoFormat::kGif &&
                             format != VideoFormat::kMov;
    codec->thread_count = own_threads ? settings.threads : 1;
    if (is_yuv(choice.pixels)) {
        // Limited range with the BT.601 matrix, as the converter below makes
        // it: what players assume for a picture this small when a file does
        // not say, so that even those that ignore the tags show the colours
        // right. The primaries are sRGB's, which BT.709's are.
        codec->color_range = AVCOL_RANGE_MPEG;
        codec->colorspace = AVCOL_SPC_SMPTE170M;
        codec->color_primaries = AVCOL_PRI_BT709;
        codec->color_trc = AVCOL_TRC_BT709;
    }
    AVDictionary* options = nullptr;
    for (const char* const* option = choice.options; *option; option += 2) {
        av_dict_set(&options, option[0], option[1], 0);
    }
    if (settings.crf >= 0 && video_format_takes_crf(format)) {
        av_dict_set_int(&options, "crf", settings.crf, 0);
    }
    const bool opened = track->fEncoded.Open(&options, error);
    av_dict_free(&options);
    if (!opened) {
        return nullptr;
    }
    track->fEncoded.stream->avg_frame_rate = codec->framerate;

    if (format == VideoFormat::kGif) {
        // Filled by the palette's filters with frames of their own.
        track->fFrame.reset(av_frame_alloc());
        track->fOpaque = new_picture(AV_PIX_FMT_BGRA, width, height);
        track->fPalette = GifPalette::Create(width, height, rate, error);
        if (!track->fPalette) {
            return nullptr;
        }
    } else {
        track->fFrame = new_picture(choice.pixels, width, height);
        // Bilinear: 4:2:0 chroma is the mean of its four pixels, not one of
        // them. Same-size RGB to RGB is a plain copy of the bytes. The alpha
        // bytes count only for a transparent picture.
        const AVPixelFormat from = settings.transparent ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR0;
        track->fScaler = sws_getContext(width, height, from, width, height, choice.pixels,
                                        SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (track->fScaler && is_yuv(choice.pixels)) {
            sws_setColorspaceDetails(track->fScaler, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                     sws_getCoefficients(SWS_CS_SMPTE170M), 0, 0, 1 << 16, 1 << 16);
        }
    }
    if (!track->fFrame || (format == VideoFormat::kGif ? !track->fOpaque : !track->fScaler)) {
        *error = "out of memory";
        return nullptr;
    }
    return track;
}

VideoTrack::~VideoTrack() {
    sws_freeContext(fScaler);
}

bool VideoTrack::FillOpaque(const uint8_t* pixels, int bytes_per_row, std::string* error) {
    AVFrame* frame = fOpaque.get();
    if (av_frame_make_writable(frame) < 0) {
        *error = "out of memory";
        return false;
    }
    // The meter leaves the alpha bytes as they come; the palette would take
    // a low one for transparency.
    for (int y = 0; y < frame->height; ++y) {
        uint8_t* row = frame->data[0] + ptrdiff_t(y) * frame->linesize[0];
        std::memcpy(row, pixels + ptrdiff_t(y) * bytes_per_row, size_t(frame->width) * 4);
        for (int x = 0; x < frame->width; ++x) {
            row[x * 4 + 3] = 0xff;
        }
    }
    return true;
}

bool VideoTrack::Sample(const uint8_t* pixels, int bytes_per_row, std::string* error) {
    return FillOpaque(pixels, bytes_per_row, error) && fPalette->Learn(fOpaque.get(), error);
}

bool VideoTrack::Add(const uint8_t* pixels, int bytes_per_row, std::string* error) {
    if (fPalette) {
        if (!fPaletteSettled) {
            if (!fPalette->Settle(error)) {
                return false;
            }
            fPaletteSettled = true;
        }
        if (!FillOpaque(pixels, bytes_per_row, error)) {
            return false;
        }
        fOpaque->pts = fNextPts++;
        return fPalette->Map(fOpaque.get(), error) && SendMapped(error);
    }
    AVFrame* frame = fFrame.get();
    // The encoder may still hold the previous frame.
    if (av_frame_make_writable(frame) < 0) {
        *error = "out of memory";
        return false;
    }
    const uint8_t* const source[] = {pixels};
    const int source_stride[] = {bytes_per_row};
    sws_scale(fScaler, source, source_stride, 0, frame->height, frame->data, frame->linesize);
    frame->pts = fNextPts++;
    return fEncoded.Send(frame, error);
}

bool VideoTrack::SendMapped(std::string* error) {
    bool ended = false;
    while (fPalette->Take(fFrame.get(), &ended, error)) {
        const bool sent = fEncoded.Send(fFrame.get(), error);
        av_frame_unref(fFrame.get());
        if (!sent) {
            return false;
        }
    }
    return error->empty();
}

bool VideoTrack::Finish(std::string* error) {
    if (fPalette && fPaletteSettled && (!fPalette->Map(nullptr, error) || !SendMapped(error))) {
        return false;
    }
    return fEncoded.Send(nullptr, error);
}
