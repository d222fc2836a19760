// Live input through the PulseAudio simple API: by default the default
// sink's monitor ("@DEFAULT_MONITOR@", understood by PulseAudio and
// PipeWire alike), which carries whatever the desktop is playing; or any
// source by name. ReadBlock() waits for the next block: the source paces
// itself by the sound card's clock.
#pragma once

#include <memory>
#include <string>

#include "host/audio/AudioSource.h"

namespace vuplay {

class PulseInputSource : public AudioSource {
public:
    static constexpr const char* kDefaultMonitor = "@DEFAULT_MONITOR@";
    static constexpr int kRate = 44100;

    // `source` empty: the default monitor. `server` null: the default server.
    // Null and a message when the server or the source cannot be reached.
    static std::unique_ptr<PulseInputSource> Open(const std::string& source, const char* server,
                                                  std::string* error);
    ~PulseInputSource() override;

    int ReadBlock(Block& block) override;
    int SampleRate() const override { return kRate; }
    std::string Name() const override { return fSource; }
    std::string Problem() const override { return fProblem; }
    bool Live() const override { return true; }

private:
    struct Stream;
    PulseInputSource(std::string source, std::unique_ptr<Stream> stream);

    std::string fSource;
    std::unique_ptr<Stream> fStream;
    std::string fProblem;
};

}  // namespace vuplay
