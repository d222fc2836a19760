// Playback through the PulseAudio simple API (PipeWire's pulse server too).
// pa_simple_write blocks while the server's buffer is full, which paces the
// writer thread by the sound card's own clock; pa_simple_get_latency then
// says how long until the last frame written is heard.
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
    bool Write(const Block& block, std::string* error) override;
    int64_t LatencyUsecs() override;
    void Drain() override;
    void Flush() override;

    // How much the server buffers ahead of the speaker; short, so that the
    // start and a stop are quick, long enough to ride out a busy machine.
    static constexpr int kTargetLatencyUsecs = 100000;

private:
    void Close();

    std::string fServer;
    bool fHasServer;
    std::string fClientName;
    struct Stream;
    std::unique_ptr<Stream> fStream;
    int fRate = 0;
};

}  // namespace vuplay
