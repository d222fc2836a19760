// dialgen: paints the meter's built-in dial face and cover and writes them as the C++
// sources drawing/ScaleBits.cpp and drawing/CoverBits.cpp, and optionally PNG previews of
// the composed meter (meter.png, meter-4x.png, and meter-sweep-2x.png with the needles at
// 0, 0.25, 0.5, 0.75 and 1). From the repository root:
//
//   dialgen --data-dir drawing --preview-dir docs
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/dialgen/ArrayWriter.h"
#include "tools/dialgen/DialArt.h"
#include "tools/dialgen/Preview.h"

namespace {

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out.flush()) {
        std::fprintf(stderr, "dialgen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool WritePreviews(const std::string& dir, const dialgen::RgbImage& scale,
                   const dialgen::RgbImage& cover) {
    using dialgen::ComposeFrame;
    const dialgen::RgbImage meter = ComposeFrame(scale, cover, 0.62, 0.78);
    std::vector<dialgen::RgbImage> sweep;
    for (double p : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        sweep.push_back(ComposeFrame(scale, cover, p, 1.0 - p));
    }
    return dialgen::SavePng(meter, 1, dir + "/meter.png") &&
           dialgen::SavePng(meter, 4, dir + "/meter-4x.png") &&
           dialgen::SaveStackedPng(sweep, 2, dir + "/meter-sweep-2x.png");
}

}  // namespace

int main(int argc, char** argv) {
    std::string data_dir, preview_dir;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--data-dir") == 0 && i + 1 < argc) {
            data_dir = argv[++i];
        } else if (std::strcmp(argv[i], "--preview-dir") == 0 && i + 1 < argc) {
            preview_dir = argv[++i];
        } else {
            std::fprintf(stderr, "usage: dialgen [--data-dir DIR] [--preview-dir DIR]\n");
            return 2;
        }
    }
    if (data_dir.empty() && preview_dir.empty()) {
        std::fprintf(stderr, "usage: dialgen [--data-dir DIR] [--preview-dir DIR]\n");
        return 2;
    }
    const dialgen::RgbImage scale = dialgen::PaintScale();
    const dialgen::RgbImage cover = dialgen::PaintCover();
    bool ok = true;
    if (!data_dir.empty()) {
        ok = WriteText(data_dir + "/ScaleBits.cpp", dialgen::ArraySource("ScaleBits", scale)) &&
             WriteText(data_dir + "/CoverBits.cpp", dialgen::ArraySource("CoverBits", cover));
    }
    if (ok && !preview_dir.empty()) {
        ok = WritePreviews(preview_dir, scale, cover);
    }
    return ok ? 0 : 1;
}
