// What the tests of live input against a real sound server share: a tone,
// its level, a player of it as an application of its own, and waiting for
// another process with a deadline.
#pragma once

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "host/audio/AudioSource.h"
#include "host/audio/PulseSink.h"

namespace vuplay {

using namespace std::chrono_literals;

// A 440 Hz tone at 44.1 kHz from `firstFrame`, the right side 6 dB lower.
inline Block tone_block(int64_t firstFrame, double amplitude) {
    Block block;
    for (int f = 0; f < kBlockFrames; ++f) {
        const double t = double(firstFrame + f) / 44100;
        const auto s = int16_t(std::lround(amplitude * 32767 * std::sin(2 * M_PI * 440 * t)));
        block[size_t(2 * f)] = s;
        block[size_t(2 * f + 1)] = int16_t(s / 2);
    }
    return block;
}

inline double mean_abs(const Block& block, int channel) {
    double sum = 0;
    for (int f = 0; f < kBlockFrames; ++f) {
        sum += std::abs(int(block[size_t(2 * f + channel)]));
    }
    return sum / kBlockFrames;
}

// Waits for `done` with a deadline, polling another process's output.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

inline uintmax_t size_of(const std::string& path) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Plays a 440 Hz tone at `amplitude` as the application `name` until stopped.
class TonePlayer {
public:
    TonePlayer(const char* server, const char* name, double amplitude)
        : fSink(server, name), fAmplitude(amplitude), fThread([this] { Play(); }) {}
    ~TonePlayer() {
        fDone.store(true);
        fSink.Interrupt();
        fThread.join();
    }

private:
    void Play() {
        std::string error;
        if (!fSink.Open(44100, &error)) {
            return;
        }
        for (int64_t i = 0; !fDone.load(); ++i) {
            if (!fSink.Write(tone_block(i * kBlockFrames, fAmplitude), &error)) {
                return;
            }
        }
    }

    PulseSink fSink;
    double fAmplitude;
    std::atomic<bool> fDone{false};
    std::thread fThread;  // last: it starts once the fields above are made
};

}  // namespace vuplay
