#include "tools/vutool/VideoPicture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "drawing/DialArt.h"
#include "drawing/MeterScale.h"
#include "drawing/Resample.h"
#include "engine/MeterType.h"
#include "interface/Bitmap.h"
#include "meter/StandardDials.h"

namespace {

uint32_t channel(uint32_t pixel, int shift) {
    return pixel >> shift & 0xff;
}

// The matte of one pixel from the frame over white and over black.
uint32_t matte(uint32_t white, uint32_t black) {
    int difference = 0;
    for (int shift : {0, 8, 16}) {
        difference += std::clamp(int(channel(white, shift)) - int(channel(black, shift)), 0, 255);
    }
    const int alpha = 255 - (difference + 1) / 3;
    if (alpha <= 0) {
        return 0;
    }
    uint32_t pixel = uint32_t(alpha) << 24;
    for (int shift : {0, 8, 16}) {
        const int straight = (int(channel(black, shift)) * 255 + alpha / 2) / alpha;
        pixel |= uint32_t(std::min(straight, 255)) << shift;
    }
    return pixel;
}

uint32_t premultiplied(uint32_t pixel) {
    const uint32_t alpha = pixel >> 24;
    uint32_t out = alpha << 24;
    for (int shift : {0, 8, 16}) {
        out |= (channel(pixel, shift) * alpha + 127) / 255 << shift;
    }
    return out;
}

uint32_t straight(uint32_t pixel) {
    const uint32_t alpha = pixel >> 24;
    if (alpha == 0) {
        return 0;
    }
    uint32_t out = alpha << 24;
    for (int shift : {0, 8, 16}) {
        out |= std::min<uint32_t>(255, (channel(pixel, shift) * 255 + alpha / 2) / alpha) << shift;
    }
    return out;
}

std::unique_ptr<BBitmap> bitmap_of(int width, int height, const std::vector<uint32_t>& pixels) {
    auto bitmap =
        std::make_unique<BBitmap>(BRect(0, 0, float(width - 1), float(height - 1)), B_RGB32);
    if (!bitmap->IsValid()) {
        return nullptr;
    }
    std::memcpy(bitmap->Bits(), pixels.data(),
                std::min(size_t(bitmap->BitsLength()), pixels.size() * 4));
    return bitmap;
}

}  // namespace

VideoPicture::VideoPicture(int width, int height, bool transparent, bool pad)
    : fWidth(width),
      fHeight(height),
      fTransparent(transparent),
      fPad(pad),
      fPixels(size_t(width) * size_t(height)) {}

PixelSpan VideoPicture::Make(const PixelSpan& over_white, const PixelSpan* over_black) {
    // The meter's frame, matted where the picture is transparent.
    int width = over_white.width, height = over_white.height;
    fMatted.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uint32_t* white = over_white.Row(y);
        const uint32_t* black = over_black ? over_black->Row(y) : nullptr;
        uint32_t* out = &fMatted[size_t(y) * size_t(width)];
        for (int x = 0; x < width; ++x) {
            out[x] = fTransparent && black ? matte(white[x], black[x]) : white[x] | 0xff000000u;
        }
    }
    // Brought down to fit, where it is larger than the picture; its
    // see-through edges filtered premultiplied, so no fringe comes in.
    if (width > fWidth || height > fHeight) {
        const double fit = std::min(double(fWidth) / width, double(fHeight) / height);
        const int to_width = std::max(1, int(std::lround(width * fit)));
        const int to_height = std::max(1, int(std::lround(height * fit)));
        if (fTransparent) {
            std::transform(fMatted.begin(), fMatted.end(), fMatted.begin(), premultiplied);
        }
        fMatted = resample_image(fMatted.data(), width, height, to_width, to_height);
        if (fTransparent) {
            std::transform(fMatted.begin(), fMatted.end(), fMatted.begin(), straight);
        }
        width = to_width;
        height = to_height;
    }
    // Centred; the rest black, or see-through, or the meter's edge repeated.
    const int left = (fWidth - width) / 2;
    const int top = (fHeight - height) / 2;
    const uint32_t fill = fTransparent ? 0u : 0xff000000u;
    for (int y = 0; y < fHeight; ++y) {
        uint32_t* row = &fPixels[size_t(y) * size_t(fWidth)];
        const int from_y = y - top;
        if (!fPad && (from_y < 0 || from_y >= height)) {
            std::fill(row, row + fWidth, fill);
            continue;
        }
        const uint32_t* source =
            &fMatted[size_t(std::clamp(from_y, 0, height - 1)) * size_t(width)];
        for (int x = 0; x < fWidth; ++x) {
            const int from_x = x - left;
            row[x] = !fPad && (from_x < 0 || from_x >= width)
                         ? fill
                         : source[std::clamp(from_x, 0, width - 1)];
        }
    }
    return PixelSpan{reinterpret_cast<uint8*>(fPixels.data()), fWidth, fHeight, fWidth * 4};
}

float scale_to_fit(int width, int height) {
    const double fits = std::min(double(width) / 300, double(height) / 100);
    const double quarters = std::floor(fits / METER_SCALE_STEP + 1e-9) * METER_SCALE_STEP;
    return float(std::clamp(quarters, double(MIN_METER_SCALE), double(MAX_METER_SCALE)));
}

TransparentFaces transparent_faces(const BBitmap& own, bool builtin, uint8_t meter_type,
                                   float scale) {
    const BRect bounds = own.Bounds();
    const int width = bounds.IntegerWidth() + 1;
    const int height = bounds.IntegerHeight() + 1;
    TransparentFaces faces;
    const MeterType type = meter_type_from_code(meter_type);
    if (builtin && is_standard(type)) {
        auto painted = [&](DialRgb face) {
            std::vector<uint32_t> pixels(size_t(width) * size_t(height));
            paint_standard_dial_on(type, face,
                                   DialCanvas{pixels.data(), width, height, width, scale});
            return bitmap_of(width, height, pixels);
        };
        faces.over_black = painted(DialRgb{0, 0, 0});
        faces.over_white = painted(DialRgb{255, 255, 255});
        return faces;
    }
    if (builtin) {
        const dial_art::RgbImage marks = dial_art::PaintScaleOn(scale, dial_art::Rgb{0, 0, 0});
        std::vector<uint32_t> pixels(size_t(width) * size_t(height));
        for (size_t i = 0; i < pixels.size() && 3 * i + 2 < marks.bytes().size(); ++i) {
            const uint8_t* rgb = &marks.bytes()[3 * i];
            pixels[i] = 0xff000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
        }
        faces.over_black = bitmap_of(width, height, pixels);
        return faces;
    }
    // A user's image: its alpha, or its white taken out.
    const bool has_alpha = own.ColorSpace() == B_RGBA32;
    std::vector<uint32_t> black(size_t(width) * size_t(height));
    std::vector<uint32_t> white(black.size());
    const auto* pixels = static_cast<const uint32_t*>(own.Bits());
    for (size_t i = 0; i < black.size(); ++i) {
        const uint32_t p = pixels[i];
        uint32_t alpha;
        if (has_alpha) {
            alpha = p >> 24;
        } else {
            // The most any channel lies below white: the least white the
            // pixel can be a mix with.
            alpha = 255 - std::min({channel(p, 0), channel(p, 8), channel(p, 16)});
        }
        uint32_t on_black = 0xff000000u, on_white = 0xff000000u;
        for (int shift : {0, 8, 16}) {
            // The layer's colour times its opacity: for a mix with white,
            // the pixel less its white share.
            const uint32_t layer = has_alpha ? (channel(p, shift) * alpha + 127) / 255
                                             : channel(p, shift) - (255 - alpha);
            on_black |= layer << shift;
            on_white |= (layer + (255 - alpha)) << shift;
        }
        black[i] = on_black;
        white[i] = on_white;
    }
    faces.over_black = bitmap_of(width, height, black);
    if (has_alpha) {
        faces.over_white = bitmap_of(width, height, white);
    }
    return faces;
}
