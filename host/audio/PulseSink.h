// Playback through PulseAudio's asynchronous API (PipeWire's pulse server
// too). A write waits while the server's buffer and a queue of our own are
// full, which paces the writer thread by the sound card's own clock; the
// stream's interpolated latency, plus what the queue holds, then says how
// long until the last frame written is heard. Every wait ends on Interrupt()
// (see PulseLoop).
//
// The queue is what keeps the loop's thread asleep: when the server asks for
// more, the request callback hands it the queue on the loop's thread itself,
// so that the data leaves with no second wake-up of that thread, and the
// writer refills the queue without calling the library. Timing is asked for
// only when it can have changed (the stream started, ran dry or was flushed)
// and every few seconds against clock drift; in between the library
// interpolates it.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "host/audio/AudioSink.h"

struct pa_stream;

namespace vuplay {

class PulseLoop;

class PulseSink : public AudioSink {
public:
    // `server` null: the default server (PULSE_SERVER or the session's).
    explicit PulseSink(const char* server = nullptr, std::string clientName = "vuplay");
    ~PulseSink() override;

    bool Open(int rate, std::string* error) override;
    int64_t WriteSome(const int16_t* samples, int64_t frames, std::string* error) override;
    int BlocksPerWrite() const override { return kRequestBlocks; }
    int64_t LatencyUsecs() override;
    void Drain() override;
    void Flush() override;
    void Wake() override;
    void Interrupt() override;

    // How much the server buffers ahead of the speaker. The needles follow
    // what is heard whatever the length, and a stop flushes the buffer, so it
    // is long enough for the server and this process to wake seldom.
    static constexpr int kTargetLatencyUsecs = 2000000;
    // The server asks for more when this many blocks have room, and the
    // player writes them in one go.
    static constexpr int kRequestBlocks = 8;
    // The most the queue of our own holds: more than the largest request the
    // server makes, as it lets the sound card play half the buffer less two
    // requests between them.
    static constexpr int kQueueUsecs = kTargetLatencyUsecs / 2;
    // The highest rate the sound server's protocol takes (PA_RATE_MAX); a
    // higher one is refused by Open (ResamplingSink plays it resampled).
    static constexpr int kMaxRate = 48000 * 8;
    // How often the timing is asked for when nothing else asks for it.
    static constexpr std::chrono::seconds kTimingRefresh{5};

private:
    static void OnRequest(pa_stream* stream, size_t bytes, void* sink);
    static void OnRestart(pa_stream* stream, void* sink);
    void MoveQueued();
    void AskForTiming();

    std::string fServer;
    bool fHasServer;
    std::string fClientName;
    std::unique_ptr<PulseLoop> fLoop;
    // Everything below is used with the loop locked: by the writer thread,
    // and by the request callback on the loop's thread.
    pa_stream* fStream = nullptr;
    bool fWoken = false;  // Wake() came
    int fRate = 0;
    std::vector<uint8_t> fQueue;  // frames written and not yet handed to the server
    size_t fQueued = 0;           // bytes at the front of fQueue
    std::chrono::steady_clock::time_point fTimingAskedAt;
};

}  // namespace vuplay
