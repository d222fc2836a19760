#include "host/audio/ResamplingSink.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

namespace vuplay {

ResamplingSink::ResamplingSink(std::unique_ptr<AudioSink> output, int maxRate,
                               std::function<void(const std::string&)> tell)
    : fOutput(std::move(output)), fMaxRate(maxRate), fTell(std::move(tell)) {}

ResamplingSink::~ResamplingSink() {
    FreeResampler();
}

void ResamplingSink::FreeResampler() {
    swr_free(&fResampler);
    fResampled.clear();
    fTaken = 0;
}

bool ResamplingSink::Open(int rate, std::string* error) {
    std::string ignored;
    error = error ? error : &ignored;
    // What the old rate left goes out first, at that rate.
    bool woken = false;
    while (fResampler && fTaken < fResampled.size() / kBlockChannels) {
        if (!PassOn(error, &woken)) {
            break;
        }
    }
    FreeResampler();
    if (rate <= fMaxRate) {
        return fOutput->Open(rate, error);
    }
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&fResampler, &stereo, AV_SAMPLE_FMT_S16, fMaxRate, &stereo,
                            AV_SAMPLE_FMT_S16, rate, 0, nullptr) < 0 ||
        swr_init(fResampler) < 0) {
        FreeResampler();
        *error = "cannot resample " + std::to_string(rate) + " Hz for the sound server";
        return false;
    }
    if (!fOutput->Open(fMaxRate, error)) {
        FreeResampler();
        return false;
    }
    if (fTold.insert(rate).second && fTell) {
        fTell("the sound server plays at most " + std::to_string(fMaxRate) +
              " Hz: " + std::to_string(rate) +
              " Hz is resampled to that for playback (the meter reads the file's own samples)");
    }
    return true;
}

bool ResamplingSink::PassOn(std::string* error, bool* woken) {
    const size_t frames = fResampled.size() / kBlockChannels;
    while (fTaken < frames) {
        const int64_t n = fOutput->WriteSome(fResampled.data() + fTaken * kBlockChannels,
                                             int64_t(frames - fTaken), error);
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            *woken = true;
            return true;
        }
        fTaken += size_t(n);
    }
    fResampled.clear();
    fTaken = 0;
    return true;
}

bool ResamplingSink::Resample(const int16_t* samples, int64_t frames, std::string* error) {
    const int room = swr_get_out_samples(fResampler, int(frames));
    if (room < 0) {
        *error = "cannot resample for the sound server";
        return false;
    }
    const size_t at = fResampled.size();
    fResampled.resize(at + size_t(room) * kBlockChannels);
    auto* out = reinterpret_cast<uint8_t*>(fResampled.data() + at);
    const auto* in = reinterpret_cast<const uint8_t*>(samples);
    const int converted = swr_convert(fResampler, &out, room, samples ? &in : nullptr, int(frames));
    if (converted < 0) {
        fResampled.resize(at);
        *error = "cannot resample for the sound server";
        return false;
    }
    fResampled.resize(at + size_t(converted) * kBlockChannels);
    return true;
}

int64_t ResamplingSink::WriteSome(const int16_t* samples, int64_t frames, std::string* error) {
    if (!fResampler) {
        return fOutput->WriteSome(samples, frames, error);
    }
    // What is left of the last write goes first; a wake before any of the
    // new frames were taken is a wake, as for any output.
    bool woken = false;
    if (!PassOn(error, &woken)) {
        return -1;
    }
    if (woken) {
        return 0;
    }
    // All of the new frames are taken: resampled, and handed on as far as
    // the output takes them now; the rest goes with the next write.
    if (!Resample(samples, frames, error) || !PassOn(error, &woken)) {
        return -1;
    }
    return frames;
}

int64_t ResamplingSink::LatencyUsecs() {
    int64_t latency = fOutput->LatencyUsecs();
    if (fResampler) {
        const int64_t waiting = int64_t(fResampled.size() / kBlockChannels - fTaken);
        latency += waiting * 1000000 / fMaxRate + swr_get_delay(fResampler, 1000000);
    }
    return latency;
}

void ResamplingSink::Drain() {
    if (fResampler) {
        // The resampler's last frames, then all that is waiting.
        std::string error;
        bool woken = false;
        if (Resample(nullptr, 0, &error)) {
            while (fTaken < fResampled.size() / kBlockChannels && PassOn(&error, &woken)) {
            }
        }
    }
    fOutput->Drain();
}

void ResamplingSink::Flush() {
    if (fResampler) {
        fResampled.clear();
        fTaken = 0;
        swr_init(fResampler);  // starts afresh, nothing held
    }
    fOutput->Flush();
}

}  // namespace vuplay
