// Fuzzes the image header reader that stands before every decoder: any bytes
// must be inspected without a crash, and whatever it accepts must have a sane
// size, so that no decoder is ever handed an absurd image.
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzCheck.h"
#include "translation/ImageHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    image_header::Info info = image_header::Inspect(data, size);
    if (info.format != image_header::Format::kUnknown) {
        FUZZ_CHECK(info.width > 0 && info.height > 0 && info.width <= image_header::kMaxSide &&
                   info.height <= image_header::kMaxSide &&
                   info.width * info.height <= image_header::kMaxPixels);
    }
    return 0;
}
