// Private to the translation kit: recognises an image file by its signature
// and reads its dimensions from the header, without decoding anything, so
// that unknown formats and absurd sizes are refused before a decoder runs.
#pragma once

#include <cstddef>

#include "support/SupportDefs.h"

namespace image_header {

enum class Format { kUnknown, kPNG, kJPEG, kBMP, kGIF, kTGA, kTIFF, kWebP, kPNM };

constexpr int64 kMaxSide = 16384;
constexpr int64 kMaxPixels = int64(64) << 20;

struct Info {
    Format format = Format::kUnknown;
    // The size as the image is shown: a JPEG's EXIF orientation applied, as
    // every image viewer applies it.
    int64 width = 0;
    int64 height = 0;
    bool cmyk = false;  // a four-component JPEG
    // A JPEG's EXIF orientation, 1 to 8 (1: as stored; 5 to 8 turn the
    // picture a quarter, so its stored width is the height shown).
    int orientation = 1;
};

// The format and size of the image in data, or kUnknown when the data is not
// one of the formats, its header is cut short or malformed, or its size is
// zero or beyond kMaxSide / kMaxPixels. Also refuses uncompressed BMP, TGA and
// PNM files shorter than their pixels and GIF files without their trailer,
// which the decoders would otherwise accept, and WebP files and TIFF tags
// that would make their decoder hold far more than the pixels in memory.
// A GIF's size is that of its first frame, which is what its decoder gives.
Info Inspect(const uint8* data, size_t size);

// The same for the first `size` bytes of an open file, read with pread (the
// file offset is left alone), through a small window: a file is never held
// in memory whole. Any read that fails gives kUnknown.
Info Inspect(int fd, size_t size);

}  // namespace image_header
