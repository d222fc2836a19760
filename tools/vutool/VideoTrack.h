// The picture of a video: the meter's frames (B, G, R, A words, the
// platform's B_RGB32) converted by libswscale to what the encoder takes, or
// mapped onto a palette for a GIF, and encoded at a constant frame rate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/vutool/Encoding.h"
#include "tools/vutool/VideoFormat.h"
#include "tools/vutool/VideoSink.h"

struct SwsContext;
class GifPalette;

class VideoTrack {
public:
    // Adds the picture stream to `container` as `settings` say: their size
    // (even for H.264 and VP9), frame rate, quality and the encoder's
    // threads. Null and a message on failure.
    static std::unique_ptr<VideoTrack> Create(AVFormatContext* container,
                                              const VideoSettings& settings, std::string* error);
    ~VideoTrack();

    // A GIF's colours come from sample frames given before the first Add.
    bool NeedsSamples() const { return fPalette != nullptr; }
    bool Sample(const uint8_t* pixels, int bytes_per_row, std::string* error);

    // The next frame, `height` rows of `width` B, G, R, A pixels.
    bool Add(const uint8_t* pixels, int bytes_per_row, std::string* error);
    // The encoder's last packets. Call once, at the end.
    bool Finish(std::string* error);

    int64_t FramesAdded() const { return fNextPts; }

private:
    VideoTrack() = default;
    bool FillOpaque(const uint8_t* pixels, int bytes_per_row, std::string* error);
    bool SendMapped(std::string* error);

    EncodedStream fEncoded;
    SwsContext* fScaler = nullptr;         // to the encoder's format; not for a GIF
    std::unique_ptr<GifPalette> fPalette;  // a GIF's only
    bool fPaletteSettled = false;
    FramePtr fFrame;   // what the encoder gets
    FramePtr fOpaque;  // a GIF's frame before mapping, alpha made opaque
    int64_t fNextPts = 0;
};
