// vutool levels [--damping N] [--gain G] FILE: the meter's level detector run
// over an audio file, one `index left right` line a 1024-frame block.
//
// The file goes through the player's own file source, so the blocks are the
// ones the meter gets while the player plays it (16-bit stereo, mono doubled,
// more channels mixed down, the last block padded with silence). The detector
// is a fresh one, not the add-on-wide one: every run starts from an empty
// ring, as the meter does right after the add-on is loaded.
//
// With --meter TYPE (a standard type) each line holds the block's highest
// readings of that type's detector in its unit (VU, dB, or BBC marks),
// from needles at rest, at the file's rate.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/LevelDetector.h"
#include "engine/MeterScale.h"
#include "engine/StandardMeter.h"
#include "host/StandardOutput.h"
#include "host/audio/AudioFile.h"
#include "tools/vutool/Arguments.h"
#include "tools/vutool/Commands.h"
#include "tools/vutool/MeterOptions.h"

int levels_command(const std::vector<std::string>& args) {
    DetectorOptions detector_options;
    MeterTypeOptions type_options;
    std::vector<std::string> files;
    cmdline::OptionParser parser("vutool levels");
    parser.Synopsis("[--damping N] [--gain G] [--meter TYPE] [--reference DBFS] FILE")
        .Description(
            "Runs the meter's level detector, from a fresh start, over an audio file read as\n"
            "vuplay reads it, and prints one line a 1024-frame block: index left right.\n"
            "With --meter and a standard type, left and right are that type's highest\n"
            "readings in the block, in its unit (VU, dB, or BBC marks; -inf at rest).");
    add_detector_options(parser, &detector_options);
    add_meter_type_options(parser, &type_options);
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

    MeterSettings meter;
    apply_meter_type_options(type_options, &meter);
    const MeterType type = meter_type_from_code(meter.meter_type);
    if (is_standard(type)) {
        StandardMeter standard;
        standard.Configure(type, source->SampleRate(), meter.reference_dbfs, false);
        vuplay::Block block;
        for (long index = 0; source->ReadBlock(block) > 0; ++index) {
            const StandardBlock readings = standard.Process(block.data(), vuplay::kBlockFrames);
            std::printf("%ld %.4f %.4f\n", index,
                        double(reading_of_ratio(type, readings.highest[0])),
                        double(reading_of_ratio(type, readings.highest[1])));
        }
        cmdline::flush_standard_output();
        if (const std::string problem = source->Problem(); !problem.empty()) {
            std::fprintf(stderr, "vutool: %s\n", problem.c_str());
            return cmdline::kExitFailure;
        }
        return cmdline::kExitOk;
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
