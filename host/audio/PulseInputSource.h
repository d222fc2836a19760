// Live input through PulseAudio's asynchronous API: by default the default
// sink's monitor ("@DEFAULT_MONITOR@", understood by PulseAudio and PipeWire
// alike), which carries whatever the desktop is playing; or any source by
// name. ReadBlock() waits for the next block, so the source paces itself by
// the sound card's clock; Interrupt() ends that wait (see PulseLoop).
//
// Each fragment is copied out of the library and let go by the read callback,
// on the loop's thread: letting go of it tells the server its memory is free,
// and from the reader's thread that would wake the loop's thread a second
// time for every block.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/audio/AudioSource.h"

struct pa_stream;

namespace vuplay {

class PulseLoop;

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
    void Interrupt() override;

private:
    explicit PulseInputSource(std::string source);
    bool Connect(const char* server, std::string* error);
    static void OnData(pa_stream* stream, size_t bytes, void* input);
    bool TakeFragments(bool forReader);

    std::string fSource;
    std::unique_ptr<PulseLoop> fLoop;
    pa_stream* fStream = nullptr;  // used with the loop locked
    // Fragments taken from the library and not yet read, in order; used
    // with the loop locked, by the reader and the read callback. The
    // callback fills it up to its capacity; a reader that fell behind takes
    // the rest itself.
    std::vector<uint8_t> fTaken;
    static constexpr size_t kTakenCapacity = 16 * sizeof(Block);
    std::string fProblem;
};

}  // namespace vuplay
