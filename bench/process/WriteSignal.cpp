// write_signal: writes the player's built-in demo signal (a chord with a
// plucked arpeggio, its loudness swinging across the meter's scale), or
// silence of the same length, as a 16-bit stereo file at 44.1 kHz, so that
// the whole-process measurement plays the same music-like file through
// vuplay and through paplay. The format follows the file name's extension
// (.flac, .wav, .ogg...).
//
//   write_signal [--silent] SECONDS OUT
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/audio/DemoSource.h"

namespace {

int format_for(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    if (ext == "wav") {
        return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    }
    if (ext == "ogg") {
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    }
    if (ext == "aiff") {
        return SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    }
    return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
}

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    const bool silent = argc > 1 && std::strcmp(argv[1], "--silent") == 0;
    arg += silent ? 1 : 0;
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: write_signal [--silent] SECONDS OUT\n");
        return 2;
    }
    const double seconds = std::atof(argv[arg]);
    const std::string path = argv[arg + 1];
    if (!(seconds > 0)) {
        std::fprintf(stderr, "write_signal: SECONDS must be positive\n");
        return 2;
    }

    SF_INFO info{};
    info.samplerate = vuplay::DemoSource::kRate;
    info.channels = vuplay::kBlockChannels;
    info.format = format_for(path);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "write_signal: %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return 1;
    }
    vuplay::DemoSource demo;
    vuplay::Block block{};
    auto left = sf_count_t(seconds * vuplay::DemoSource::kRate);
    while (left > 0) {
        if (!silent) {
            demo.ReadBlock(block);
        }
        const sf_count_t frames = left < vuplay::kBlockFrames ? left : vuplay::kBlockFrames;
        if (sf_writef_short(file, block.data(), frames) != frames) {
            std::fprintf(stderr, "write_signal: %s: %s\n", path.c_str(), sf_strerror(file));
            sf_close(file);
            return 1;
        }
        left -= frames;
    }
    return sf_close(file) == 0 ? 0 : 1;
}
