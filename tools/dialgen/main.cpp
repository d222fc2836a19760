// dialgen: paints the meter's built-in dial face and cover and writes them as the PNG
// files ScaleBits.png and CoverBits.png (which the build turns into the meter's byte
// arrays), and optionally PNG previews of the composed meter (meter.png, meter-4x.png,
// and meter-sweep-2x.png with the needles at 0, 0.25, 0.5, 0.75 and 1). From the
// repository root:
//
//   dialgen --art-dir tools/dialgen [--preview-dir /tmp/previews]
#include <cstdio>
#include <cstring>
#include <string>

#include "drawing/DialArt.h"
#include "tools/dialgen/Preview.h"
#include "tools/dialgen/RgbPng.h"

namespace {

bool WriteArt(const std::string& path, const dial_art::RgbImage& image) {
    std::string error;
    if (!dialgen::WriteRgbPng({dial_art::kWidth, dial_art::kHeight, image.bytes()}, path, &error)) {
        std::fprintf(stderr, "dialgen: %s\n", error.c_str());
        return false;
    }
    return true;
}

bool WritePreviews(const std::string& dir, const dial_art::RgbImage& scale,
                   const dial_art::RgbImage& cover) {
    using dialgen::ComposeFrame;
    const dial_art::RgbImage meter = ComposeFrame(scale, cover, 0.62, 0.78);
    std::vector<dial_art::RgbImage> sweep;
    for (double p : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        sweep.push_back(ComposeFrame(scale, cover, p, 1.0 - p));
    }
    return dialgen::SavePng(meter, 1, dir + "/meter.png") &&
           dialgen::SavePng(meter, 4, dir + "/meter-4x.png") &&
           dialgen::SaveStackedPng(sweep, 2, dir + "/meter-sweep-2x.png");
}

int Usage() {
    std::fprintf(stderr, "usage: dialgen [--art-dir DIR] [--preview-dir DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string art_dir, preview_dir;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--art-dir") == 0 && i + 1 < argc) {
            art_dir = argv[++i];
        } else if (std::strcmp(argv[i], "--preview-dir") == 0 && i + 1 < argc) {
            preview_dir = argv[++i];
        } else {
            return Usage();
        }
    }
    if (art_dir.empty() && preview_dir.empty()) {
        return Usage();
    }
    const dial_art::RgbImage scale = dial_art::PaintScale();
    const dial_art::RgbImage cover = dial_art::PaintCover();
    bool ok = true;
    if (!art_dir.empty()) {
        ok = WriteArt(art_dir + "/ScaleBits.png", scale) &&
             WriteArt(art_dir + "/CoverBits.png", cover);
    }
    if (ok && !preview_dir.empty()) {
        ok = WritePreviews(preview_dir, scale, cover);
    }
    return ok ? 0 : 1;
}
