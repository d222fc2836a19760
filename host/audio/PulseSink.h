// Playback through PulseAudio's asynchronous API (PipeWire's pulse server
// too). A write waits while the server's buffer is full, which paces the
// writer thread by the sound card's own clock; the stream's interpolated
// latency then says how long until the last frame written is heard. Every
// wait ends on Interrupt() (see PulseLoop).
#pragma once

#include <memory>
#include <string>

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

private:
    std::string fServer;
    bool fHasServer;
    std::string fClientName;
    std::unique_ptr<PulseLoop> fLoop;
    pa_stream* fStream = nullptr;  // used with the loop locked
    bool fWoken = false;           // guarded by the loop's lock: Wake() came
    int fRate = 0;
};

}  // namespace vuplay
