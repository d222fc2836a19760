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
#include <optional>
#include <string>
#include <vector>

#include "engine/LevelDetector.h"
#include "host/StandardOutput.h"
#include "host/audio/AudioFile.h"
#include "tools/vutool/Arguments.h"
#include "tools/vutool/Commands.h"

int levels_command(const std::vector<std::string>& args) {
    DetectorOptions detector_options;
    std::vector<std::string> files;
    cmdline::OptionParser parser("vutool levels");
    parser.Synopsis("[--damping N] [--gain G] FILE")
        .Description(
            "Runs the meter's level detector, from a fresh start, over an audio file read as\n"
            "vuplay reads it, and prints one line a 1024-frame block: index left right.");
    add_detector_options(parser, &detector_options);
    parser.Operands("file", 1, 1, &files);
    if (const std::optional<int> status = parser.Handle(args)) {
        return *status;
    }
    const std::string& path = files.front();

    std::string error;
    std::unique_ptr<vuplay::AudioSource> source = vuplay::open_audio_file(path, &error);
    if (!source) {
        std::fprintf(stderr, "vutool: %s\n", error.c_str());
        return cmdline::kExitFailure;
    }

    LevelDetector detector;
    vuplay::Block block;
    for (long index = 0; source->ReadBlock(block) > 0; ++index) {
        const MeterLevels levels =
            detector.NewData(block.data(), vuplay::kBlockFrames, int32_t(detector_options.damping),
                             float(detector_options.gain));
        std::printf("%ld %.9g %.9g\n", index, double(levels.left), double(levels.right));
    }
    cmdline::flush_standard_output();
    const std::string problem = source->Problem();
    if (!problem.empty()) {
        std::fprintf(stderr, "vutool: %s\n", problem.c_str());
        return cmdline::kExitFailure;
    }
    return cmdline::kExitOk;
}
