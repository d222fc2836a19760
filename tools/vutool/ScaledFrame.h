// The meter's frame shown N times larger, for `vutool frame --scale` and
// `vutool render --scale`: the 300 by 100 frame the meter composed, scaled
// up by the same filter the display drivers use (interface/Upscale.h), so a
// picture here is the picture a scaled meter window shows.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/OptionParser.h"
#include "interface/Painter.h"
#include "interface/Upscale.h"

class BBitmap;

// --scale N (1 to 4) into *scale.
void add_scale_option(cmdline::OptionParser& parser, long* scale);

class ScaledFrame {
public:
    explicit ScaledFrame(int scale);

    int Scale() const { return fScale; }
    // The picture of `frame` (B, G, R, A rows), valid until the next call;
    // the frame's own pixels at scale 1.
    PixelSpan Of(const BBitmap& frame);

private:
    int fScale;
    std::vector<uint32> fPixels;
    std::optional<painter::Upscaler> fUpscaler;  // made for the first frame's width
};
