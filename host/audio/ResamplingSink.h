// An output for rates above what the one behind it takes (the sound server
// plays at most PA_RATE_MAX, 384 kHz): such a rate is resampled to that
// limit by libswresample on its way out, and said once. Only what is heard
// is resampled; the player and the meter go on with the file's own samples
// at its own rate. Rates the output takes pass straight through.
//
// Threads as AudioSink's: the writer thread calls everything but Wake() and
// Interrupt(), which go to the output behind from any thread.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/audio/AudioSink.h"

struct SwrContext;

namespace vuplay {

class ResamplingSink : public AudioSink {
public:
    // `tell` says on the console what is resampled (writer thread).
    ResamplingSink(std::unique_ptr<AudioSink> output, int maxRate,
                   std::function<void(const std::string&)> tell);
    ~ResamplingSink() override;

    bool Open(int rate, std::string* error) override;
    int64_t WriteSome(const int16_t* samples, int64_t frames, std::string* error) override;
    int BlocksPerWrite() const override { return fOutput->BlocksPerWrite(); }
    int64_t LatencyUsecs() override;
    void Drain() override;
    void Flush() override;
    void Wake() override { fOutput->Wake(); }
    void Interrupt() override { fOutput->Interrupt(); }

private:
    // Hands the output what was resampled and not yet taken: false when the
    // output failed; *woken when Wake() ended its wait first.
    bool PassOn(std::string* error, bool* woken);
    bool Resample(const int16_t* samples, int64_t frames, std::string* error);
    void FreeResampler();

    std::unique_ptr<AudioSink> fOutput;
    int fMaxRate;
    std::function<void(const std::string&)> fTell;
    SwrContext* fResampler = nullptr;  // while the rate is above fMaxRate
    std::vector<int16_t> fResampled;   // frames at fMaxRate not yet taken
    size_t fTaken = 0;                 // of them, in frames
    std::set<int> fTold;               // rates said
};

}  // namespace vuplay
