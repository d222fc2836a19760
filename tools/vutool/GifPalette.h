// The colours of an animated GIF: one palette of 255 colours (and a
// transparent one, for the pixels that do not change from frame to frame)
// learnt from sample frames of the meter, then every frame mapped onto it,
// by libavfilter's palettegen and paletteuse. The frames are not dithered:
// a needle moving over a dithered face would make the face shimmer.
#pragma once

#include <memory>
#include <string>

#include "tools/vutool/Encoding.h"

struct AVFilterGraph;
struct AVFilterContext;

class GifPalette {
public:
    // For frames of `width` by `height` B, G, R, A pixels at `fps` frames a
    // second. Null and a message when the filters cannot be set up.
    static std::unique_ptr<GifPalette> Create(int width, int height, AVRational fps,
                                              std::string* error);
    ~GifPalette();

    // A frame whose colours the palette must hold (alpha ignored).
    bool Learn(const AVFrame* frame, std::string* error);
    // Makes the palette from the frames learnt; before the first Map.
    bool Settle(std::string* error);
    // Maps `frame` (pts in frames) onto the palette. The mapped frames come
    // out of Take, in order; `frame` null ends the stream.
    bool Map(const AVFrame* frame, std::string* error);
    // The next mapped frame (8-bit indices and the palette), or false when
    // none is ready; `ended` becomes true once the last one has been taken.
    bool Take(AVFrame* mapped, bool* ended, std::string* error);

private:
    GifPalette() = default;

    int fWidth = 0;
    int fHeight = 0;
    AVRational fFps = {1, 1};
    AVFilterGraph* fLearning = nullptr;
    AVFilterContext* fLearnSource = nullptr;
    AVFilterContext* fLearnSink = nullptr;
    AVFilterGraph* fMapping = nullptr;
    AVFilterContext* fMapSource = nullptr;
    AVFilterContext* fMapSink = nullptr;
};
