#include "tools/vutool/GifPalette.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace {

// palettegen makes a 16 by 16 picture of its colours.
constexpr int kPaletteSide = 16;

AVFilterContext* add_filter(AVFilterGraph* graph, const char* filter, const char* name,
                            const std::string& args, std::string* error) {
    AVFilterContext* context = nullptr;
    const int result =
        avfilter_graph_create_filter(&context, avfilter_get_by_name(filter), name,
                                     args.empty() ? nullptr : args.c_str(), nullptr, graph);
    if (result < 0) {
        *error = std::string("cannot set up the ") + filter + " filter: " + av_error_text(result);
        return nullptr;
    }
    return context;
}

// A source of B, G, R, A frames (FFmpeg's RGB32 on this little-endian
// machine) of the given size.
std::string source_args(int width, int height, AVRational fps) {
    return "video_size=" + std::to_string(width) + "x" + std::to_string(height) +
           ":pix_fmt=" + std::to_string(int(AV_PIX_FMT_BGRA)) +
           ":time_base=" + std::to_string(fps.den) + "/" + std::to_string(fps.num) +
           ":pixel_aspect=1/1";
}

bool configure(AVFilterGraph* graph, std::string* error) {
    const int result = avfilter_graph_config(graph, nullptr);
    if (result < 0) {
        *error = "cannot set up the GIF palette: " + av_error_text(result);
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<GifPalette> GifPalette::Create(int width, int height, AVRational fps,
                                               std::string* error) {
    std::unique_ptr<GifPalette> palette(new GifPalette);
    palette->fWidth = width;
    palette->fHeight = height;
    palette->fFps = fps;
    palette->fLearning = avfilter_graph_alloc();
    if (!palette->fLearning) {
        *error = "out of memory";
        return nullptr;
    }
    palette->fLearning->nb_threads = 1;
    AVFilterGraph* graph = palette->fLearning;
    palette->fLearnSource =
        add_filter(graph, "buffer", "frames", source_args(width, height, fps), error);
    AVFilterContext* generate =
        palette->fLearnSource
            ? add_filter(graph, "palettegen", "palettegen", "max_colors=256:stats_mode=full", error)
            : nullptr;
    palette->fLearnSink =
        generate ? add_filter(graph, "buffersink", "palette", "", error) : nullptr;
    if (!palette->fLearnSink || avfilter_link(palette->fLearnSource, 0, generate, 0) < 0 ||
        avfilter_link(generate, 0, palette->fLearnSink, 0) < 0 || !configure(graph, error)) {
        if (error->empty()) {
            *error = "cannot set up the GIF palette";
        }
        return nullptr;
    }
    return palette;
}

GifPalette::~GifPalette() {
    avfilter_graph_free(&fLearning);
    avfilter_graph_free(&fMapping);
}

bool GifPalette::Learn(const AVFrame* frame, std::string* error) {
    const int result = av_buffersrc_add_frame_flags(fLearnSource, const_cast<AVFrame*>(frame),
                                                    AV_BUFFERSRC_FLAG_KEEP_REF);
    if (result < 0) {
        *error = "cannot make the GIF palette: " + av_error_text(result);
        return false;
    }
    return true;
}

bool GifPalette::Settle(std::string* error) {
    FramePtr colours(av_frame_alloc());
    int result = colours ? av_buffersrc_add_frame(fLearnSource, nullptr) : AVERROR(ENOMEM);
    if (result >= 0) {
        result = av_buffersink_get_frame(fLearnSink, colours.get());
    }
    if (result < 0) {
        *error = "cannot make the GIF palette: " + av_error_text(result);
        return false;
    }

    fMapping = avfilter_graph_alloc();
    if (!fMapping) {
        *error = "out of memory";
        return false;
    }
    fMapping->nb_threads = 1;  // a 300 by 100 frame is no work to share
    fMapSource =
        add_filter(fMapping, "buffer", "frames", source_args(fWidth, fHeight, fFps), error);
    AVFilterContext* palette =
        fMapSource ? add_filter(fMapping, "buffer", "palette",
                                source_args(kPaletteSide, kPaletteSide, fFps), error)
                   : nullptr;
    AVFilterContext* use = palette ? add_filter(fMapping, "paletteuse", "paletteuse",
                                                "dither=none:diff_mode=rectangle", error)
                                   : nullptr;
    fMapSink = use ? add_filter(fMapping, "buffersink", "mapped", "", error) : nullptr;
    if (!fMapSink) {
        return false;
    }
    if (avfilter_link(fMapSource, 0, use, 0) < 0 || avfilter_link(palette, 0, use, 1) < 0 ||
        avfilter_link(use, 0, fMapSink, 0) < 0) {
        *error = "cannot set up the GIF palette";
        return false;
    }
    if (!configure(fMapping, error)) {
        return false;
    }
    // One palette for the whole video: it stays in force after its stream ends.
    colours->pts = 0;
    result = av_buffersrc_add_frame(palette, colours.get());
    if (result >= 0) {
        result = av_buffersrc_add_frame(palette, nullptr);
    }
    if (result < 0) {
        *error = "cannot use the GIF palette: " + av_error_text(result);
        return false;
    }
    return true;
}

bool GifPalette::Map(const AVFrame* frame, std::string* error) {
    const int result = av_buffersrc_add_frame_flags(fMapSource, const_cast<AVFrame*>(frame),
                                                    AV_BUFFERSRC_FLAG_KEEP_REF);
    if (result < 0) {
        *error = "cannot map a frame onto the GIF palette: " + av_error_text(result);
        return false;
    }
    return true;
}

bool GifPalette::Take(AVFrame* mapped, bool* ended, std::string* error) {
    const int result = av_buffersink_get_frame(fMapSink, mapped);
    *ended = result == AVERROR_EOF;
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
        return false;
    }
    if (result < 0) {
        *error = "cannot map a frame onto the GIF palette: " + av_error_text(result);
        *ended = true;
        return false;
    }
    return true;
}
