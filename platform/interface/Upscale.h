// Upscaling a window's pixels by a whole factor (1 to 4) with a smooth
// filter: the one filter used wherever a bigger picture of a window is
// shown (the x11 and headless drivers, vutool's frames and videos), so a
// picture is the same bytes wherever it is made.
//
// The filter is bilinear between pixel centres, separable, with fixed
// weights for each factor: output pixel k (0..factor-1) of source pixel i
// lies at i + (2k + 1 - factor) / (2 factor) in source coordinates and mixes
// the two source pixels around that point; past the edges the border pixel
// repeats. All four bytes of a pixel (B, G, R, A) are filtered alike. The
// arithmetic is exact in 16-bit integers and rounds once, to nearest, so
// every CPU gives the same bytes.
//
// Reach: the output of source pixel i reads source pixels i-1 to i+1, so a
// change to a source rectangle changes the output of that rectangle grown by
// one pixel (upscale_affected).
//
// Threads: an Upscaler is used by one thread at a time (it owns scratch
// rows); nothing here locks, and only the constructor allocates.
#pragma once

#include <vector>

#include "interface/Painter.h"
#include "interface/Region.h"

namespace painter {

constexpr int32 kMinUpscale = 1;
constexpr int32 kMaxUpscale = 4;

// The source rectangle whose output a change to `changed` alters: grown by
// the filter's reach, clipped to a source of width x height.
clipping_rect upscale_affected(const clipping_rect& changed, int32 width, int32 height);

class Upscaler {
public:
    // factor: 1 to 4 (clamped); maxWidth: the widest source it will scale.
    Upscaler(int32 factor, int32 maxWidth);

    int32 Factor() const { return fFactor; }

    // Writes the output of source rectangle `part` (clipped to the source):
    // target pixels [part.left * factor, (part.right + 1) * factor) across
    // and likewise down. target is factor times the source's size; source
    // pixels around `part` are read. A factor of 1 copies. Neither allocates
    // nor fails for sources up to maxWidth wide (wider ones are not scaled).
    void Scale(const PixelSpan& source, clipping_rect part, const PixelSpan& target);

private:
    const uint16* Expanded(const PixelSpan& source, int32 row, int32 left, int32 right);

    int32 fFactor = 1;
    int32 fMaxWidth = 0;
    std::vector<uint8> fPadded;    // a source row with its edge pixels repeated
    std::vector<uint16> fPlanes;   // a row's output pixel k of each source pixel, by k
    std::vector<uint16> fRows[3];  // source rows filtered across, by row % 3
    int32 fRowOf[3] = {-1, -1, -1};
};

// The whole of source scaled into a new image-sized buffer of
// (width * factor) x (height * factor) pixels, rows without gaps.
std::vector<uint32> upscale_image(const PixelSpan& source, int32 factor);

}  // namespace painter
