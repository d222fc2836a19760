/*
 * Allocates a zeroed pixel buffer for a bitmap, converts incoming data into it and describes it to
 * the painter. The constructor cannot report failure, so it leaves the buffer null, and InitCheck,
 * SetBits and Span all test for that. Only the 4-byte formats are converted and can be painted on;
 * the others are plain storage.
 */
#include "interface/Bitmap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Zero means an unsupported format, which the constructor turns into a bitmap without pixels.
int32 bytes_per_pixel(color_space space) {
    switch (space) {
        case B_RGB32:
        case B_RGBA32:
            return 4;
        case B_RGB24:
            return 3;
        case B_CMAP8:
        case B_GRAY8:
            return 1;
        default:
            return 0;
    }
}

// Largest bitmap the kits make: 16384 pixels a side.
constexpr int32 kMaxSide = 16384;

// Relaxed order is enough for the serials, which need only be distinct.
std::atomic<uint64> next_serial{1};

}  // namespace

BBitmap::BBitmap(BRect bounds, color_space space, bool acceptsViews, bool /*needsContiguous*/)
    : fBounds(bounds),
      fSpace(space),
      fAcceptsViews(acceptsViews),
      fSerial(next_serial.fetch_add(1, std::memory_order_relaxed)) {
    int32 pixelBytes = bytes_per_pixel(space);
    if (pixelBytes == 0 || !bounds.IsValid() || !std::isfinite(bounds.Width()) ||
        !std::isfinite(bounds.Height())) {
        return;
    }
    // Bounds are inclusive: 0 to 99 is 100 pixels.
    double width = std::floor(bounds.Width()) + 1;
    double height = std::floor(bounds.Height()) + 1;
    if (width > kMaxSide || height > kMaxSide) {
        return;
    }
    // Rows are padded to 4 bytes, as the kits' 8-bit and 24-bit formats expect.
    int32 rowBytes = (int32(width) * pixelBytes + 3) & ~3;
    int64 length = int64(rowBytes) * int64(height);
    fBits = static_cast<uint8*>(calloc(size_t(length), 1));
    if (!fBits) {
        return;
    }
    fBytesPerRow = rowBytes;
    // Fits: the largest bitmap takes 16384 * 4 * 16384 = 2^30 bytes.
    fBitsLength = int32(length);
}

BBitmap::~BBitmap() {
    // The views draw into fBits, so they go first.
    DeleteViews();
    free(fBits);
}

status_t BBitmap::InitCheck() const {
    return fBits ? B_OK : B_NO_MEMORY;
}

void BBitmap::SetBits(const void* data, int32 length, int32 offset, color_space space) {
    if (!fBits || !data || length <= 0 || offset < 0 || offset >= fBitsLength) {
        return;
    }
    const uint8* src = static_cast<const uint8*>(data);
    int32 pixelBytes = bytes_per_pixel(fSpace);
    // Bytes are copied as they are here, whatever source format was named, and cut off at the
    // buffer's end.
    if (pixelBytes != 4) {
        int32 count = std::min(length, fBitsLength - offset);
        memcpy(fBits + offset, src, size_t(count));
        return;
    }
    // Destination pixels are 4 bytes; offset counts destination bytes.
    int32 width = fBytesPerRow / 4;
    // An offset inside a pixel is rounded down to its start.
    int32 pixel = offset / 4;
    int32 pixels = fBitsLength / 4;
    auto put = [&](uint8 r, uint8 g, uint8 b, uint8 a) {
        uint8* p = fBits + (pixel / width) * fBytesPerRow + (pixel % width) * 4;
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = a;
        ++pixel;
    };
    switch (space) {
        case B_RGB32:
        case B_RGBA32:
            // An incomplete last pixel is dropped: 7 bytes give two pixels.
            for (int32 i = 0; i + 2 < length && pixel < pixels; i += 3) {
                put(src[i], src[i + 1], src[i + 2], 255);
            }
            break;
        case B_RGB24:
            for (int32 i = 0; i + 2 < length && pixel < pixels; i += 3) {
                put(src[i + 2], src[i + 1], src[i], 255);
            }
            break;
        case B_GRAY8:
        case B_CMAP8:
            for (int32 i = 0; i < length && pixel < pixels; ++i) {
                put(src[i], src[i], src[i], 255);
            }
            break;
        default:
            break;
    }
}

PixelSpan BBitmap::Span() const {
    PixelSpan span;
    if (fBits && bytes_per_pixel(fSpace) == 4) {
        span.bits = fBits;
        span.width = fBytesPerRow / 4;
        span.height = fBitsLength / fBytesPerRow;
        span.bytes_per_row = fBytesPerRow;
    }
    return span;
}
