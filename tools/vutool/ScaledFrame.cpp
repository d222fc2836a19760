#include "tools/vutool/ScaledFrame.h"

#include <algorithm>

#include "interface/Bitmap.h"

void add_scale_option(cmdline::OptionParser& parser, long* scale) {
    parser.Value("--scale", "N",
                 "the picture N times larger, 1 to 4, smoothly scaled up as the meter's\n"
                 "window shows it with vuplay --scale N (default 1)",
                 cmdline::integer(painter::kMinUpscale, painter::kMaxUpscale, scale,
                                  "must be a whole number from 1 to 4"));
}

ScaledFrame::ScaledFrame(int scale)
    : fScale(std::clamp(scale, int(painter::kMinUpscale), int(painter::kMaxUpscale))) {}

PixelSpan ScaledFrame::Of(const BBitmap& frame) {
    const BRect bounds = frame.Bounds();
    const PixelSpan source{static_cast<uint8*>(frame.Bits()), bounds.IntegerWidth() + 1,
                           bounds.IntegerHeight() + 1, frame.BytesPerRow()};
    if (fScale == 1) {
        return source;
    }
    const int32 width = source.width * fScale;
    const int32 height = source.height * fScale;
    fPixels.resize(size_t(width) * size_t(height));
    if (!fUpscaler) {
        fUpscaler.emplace(fScale, source.width);
    }
    const PixelSpan target{reinterpret_cast<uint8*>(fPixels.data()), width, height, width * 4};
    fUpscaler->Scale(source, {0, 0, source.width - 1, source.height - 1}, target);
    return target;
}
