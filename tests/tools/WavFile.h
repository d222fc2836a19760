// Writes a 16-bit stereo WAV file for a test: sample(frame, channel) gives
// each sample, channel 0 left.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline void write_wav(const std::string& path, int rate, int frames,
                      const std::function<int16_t(int frame, int channel)>& sample) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<int16_t> samples(size_t(frames) * 2);
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < 2; ++c) {
            samples[size_t(f) * 2 + size_t(c)] = sample(f, c);
        }
    }
    EXPECT_EQ(sf_writef_short(file, samples.data(), frames), frames);
    sf_close(file);
}

// A square wave of `amplitude`: every sample is +amplitude or -amplitude.
inline int16_t square(int frame, int16_t amplitude) {
    return frame % 2 ? amplitude : int16_t(-amplitude);
}
