// dialarrays: turns one of the meter's built-in images, kept as an 8-bit RGB PNG beside
// dialgen, into the C++ source of its byte array. The build runs it for ScaleBits and
// CoverBits:
//
//   dialarrays ScaleBits tools/dialgen/ScaleBits.png build/.../ScaleBits.cpp
//
// The array holds the PNG's bytes exactly; a PNG that is not 300 x 100 pixels of 8-bit
// RGB stops the build with the reason.
#include <cstdio>
#include <fstream>
#include <string>

#include "drawing/DialGeometry.h"
#include "tools/dialgen/ArrayWriter.h"
#include "tools/dialgen/RgbPng.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: dialarrays NAME IMAGE.png OUT.cpp\n");
        return 2;
    }
    const std::string name = argv[1], image = argv[2], out = argv[3];
    dialgen::RgbPixels pixels;
    std::string error;
    if (!dialgen::ReadRgbPng(image, &pixels, &error)) {
        std::fprintf(stderr, "dialarrays: %s\n", error.c_str());
        return 1;
    }
    if (pixels.width != dial_art::kWidth || pixels.height != dial_art::kHeight) {
        std::fprintf(stderr, "dialarrays: %s is %d x %d pixels, not %d x %d\n", image.c_str(),
                     pixels.width, pixels.height, dial_art::kWidth, dial_art::kHeight);
        return 1;
    }
    const std::string origin = image.substr(image.find_last_of('/') + 1) + " (tools/dialgen)";
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << dialgen::ArraySource(name, pixels.bytes, origin);
    if (!file.flush()) {
        std::fprintf(stderr, "dialarrays: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
