// Playback through PulseAudio's asynchronous API (PipeWire's pulse server
// too), on a threaded main loop of the sink's own. A write waits on the loop
// while the server's buffer is full, which paces the writer thread by the
// sound card's own clock; the stream's interpolated latency then says how long
// until the last frame written is heard. Every wait also ends on Interrupt(),
// so that a stop never hangs on a sound server that stopped answering.
#pragma once

#include <memory>
#include <string>

#include "host/audio/AudioSink.h"

namespace vuplay {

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
    struct Connection;
    bool Connect(std::string* error);
    bool Wait();  // with the loop locked; false once interrupted
    void CloseStream();

    std::string fServer;
    bool fHasServer;
    std::string fClientName;
    std::unique_ptr<Connection> fPulse;
    int fRate = 0;
};

}  // namespace vuplay
