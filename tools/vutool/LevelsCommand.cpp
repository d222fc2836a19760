// vutool levels [--damping N] [--gain G] FILE: the meter's level detector run
// over an audio file, one `index left right` line a 1024-frame block.
//
// The file goes through the player's own file source, so the blocks are the
// ones the meter gets while the player plays it (16-bit stereo, mono doubled,
// more channels mixed down, the last block padded with silence). The detector
// is a fresh one, not the add-on-wide one: every run starts from an empty
// ring, as the meter does right after the add-on is loaded.
#include <cstdio>
#include <memory>
#include <string>

#include "engine/LevelDetector.h"
#include "host/audio/FileSource.h"
#include "tools/vutool/Arguments.h"
#include "tools/vutool/Commands.h"

namespace {

constexpr const char* kUsage = "usage: vutool levels [--damping N] [--gain G] FILE\n";

// The ranges the preferences window offers, and its defaults.
constexpr long kDampingLow = 1;
constexpr long kDampingHigh = LEVEL_RING_SIZE;
constexpr long kDefaultDamping = 10;
constexpr double kGainLow = 0.1;
constexpr double kGainHigh = 10.0;
constexpr double kDefaultGain = 1.0;

int usage_error(const char* what, const std::string& detail) {
    std::fprintf(stderr, "vutool levels: %s%s\n%s", what, detail.c_str(), kUsage);
    return 2;
}

}  // namespace

int levels_command(int argc, char** argv) {
    long damping = kDefaultDamping;
    double gain = kDefaultGain;
    std::string path;
    bool have_path = false;

    Arguments args(argc, argv);
    while (args.More()) {
        const std::string arg = args.Next();
        std::string value;
        if (arg == "--damping") {
            if (!args.Value(&value)) {
                return usage_error("--damping needs a value", "");
            }
            if (!parse_integer(value, kDampingLow, kDampingHigh, &damping)) {
                return usage_error("--damping must be a whole number from 1 to 25, not ",
                                   "'" + value + "'");
            }
        } else if (arg == "--gain") {
            if (!args.Value(&value)) {
                return usage_error("--gain needs a value", "");
            }
            if (!parse_number(value, kGainLow, kGainHigh, &gain)) {
                return usage_error("--gain must be a number from 0.1 to 10, not ",
                                   "'" + value + "'");
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option ", arg);
        } else if (have_path) {
            return usage_error("one file only; also given ", arg);
        } else {
            path = arg;
            have_path = true;
        }
    }
    if (!have_path) {
        return usage_error("no file given", "");
    }

    std::string error;
    std::unique_ptr<vuplay::FileSource> source = vuplay::FileSource::Open(path, &error);
    if (!source) {
        std::fprintf(stderr, "vutool: %s\n", error.c_str());
        return 1;
    }

    LevelDetector detector;
    vuplay::Block block;
    for (long index = 0; source->ReadBlock(block) > 0; ++index) {
        const MeterLevels levels =
            detector.NewData(block.data(), vuplay::kBlockFrames, int32_t(damping), float(gain));
        std::printf("%ld %.9g %.9g\n", index, double(levels.left), double(levels.right));
    }
    std::fflush(stdout);
    const std::string problem = source->Problem();
    if (!problem.empty()) {
        std::fprintf(stderr, "vutool: %s\n", problem.c_str());
        return 1;
    }
    return 0;
}
