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
//
// A sound server that goes away (restarted, crashed) or a source that goes
// (a device unplugged) does not end the input: ReadBlock() says so once,
// then tries every second to connect again, to the name asked for (a special
// name such as the default monitor is asked for again, and may now mean
// another source), never starting a server; meanwhile no block comes, so
// the needles fall as when the sound stops.
#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/audio/AudioSource.h"

namespace vuplay {

class PulseLoop;

class PulseInputSource : public AudioSource {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr const char* kDefaultMonitor = "@DEFAULT_MONITOR@";
    static constexpr int kRate = 44100;
    static constexpr std::chrono::seconds kRetryInterval{1};
    // How often the latency of a monitored sink is asked for, besides
    // whenever the server says the sink changed.
    static constexpr std::chrono::seconds kLatencyRefresh{1};

    // Tells the user that the input was lost, is waited for, and is back;
    // called on the reader's thread.
    using Notice = std::function<void(const std::string&)>;

    // `source` empty: the default monitor. `server` null: the default server.
    // Connects now: null and a message when the server or the source cannot
    // be reached.
    static std::unique_ptr<PulseInputSource> Open(const std::string& source, const char* server,
                                                  std::string* error, Notice say = {});
    // Never null: connects on the first read, waiting for the server and the
    // source as for ones that went away, and saying so.
    static std::unique_ptr<PulseInputSource> Await(const std::string& source, const char* server,
                                                   Notice say);
    // The same for one application's stream alone (`app`: see app_matches
    // in PulseApps.h), through the monitor of that sink input: when the
    // stream ends, the input waits for the application's next one (the next
    // track), the needles at rest meanwhile.
    static std::unique_ptr<PulseInputSource> AwaitApp(const std::string& app, const char* server,
                                                      Notice say);
    ~PulseInputSource() override;

    int ReadBlock(Block& block) override;
    int SampleRate() const override { return kRate; }
    // Reader thread: the source as the server names it once connected
    // ("null.monitor" for the default monitor), else as asked.
    std::string Name() const override { return fName; }
    bool Live() const override { return true; }
    void Interrupt() override;
    // When the block just read is heard: for a sink's monitor, the sink's
    // latency after the sink handed it out; unknown for other sources.
    Clock::time_point LastBlockHeardAt() const override { return fLastHeardAt; }

private:
    PulseInputSource(std::string source, const char* server, Notice say);
    bool Connect(std::string* error);
    void Subscribe();
    bool FindAppStream(uint32_t* input, std::string* monitor, std::string* error);
    bool ConnectStream(std::string* error);
    void Lost();
    bool WaitForInput(bool tryAtOnce);
    void WatchSink();
    void AskSinkLatency();
    static void OnSourceInfo(pa_context*, const pa_source_info* info, int eol, void* input);
    static void OnServerEvent(pa_context*, pa_subscription_event_type_t type, uint32_t index,
                              void* input);
    static void OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* input);
    static void OnData(pa_stream* stream, size_t bytes, void* input);
    bool TakeFragments(bool forReader);

    std::string fAsked;  // connected to by this name, also again
    std::string fApp;    // not empty: that application's stream, through its sink's monitor
    std::string fName;
    std::string fServer;
    bool fHasServer;
    Notice fSay;
    std::unique_ptr<PulseLoop> fLoop;
    pa_stream* fStream = nullptr;  // used with the loop locked
    // Fragments taken from the library and not yet read, in order; used
    // with the loop locked, by the reader and the read callback. The
    // callback fills it up to its capacity; a reader that fell behind takes
    // the rest itself.
    std::vector<uint8_t> fTaken;
    static constexpr size_t kTakenCapacity = 16 * sizeof(Block);
    // Reader thread: blocks were metered since the start; the current wait
    // has been said.
    bool fMetered = false;
    bool fWaitSaid = false;
    bool fFollowing = false;  // waiting for an application's next stream
    // The sink a monitor watches and its latency: set by the loop's
    // callbacks and read by the reader, both with the loop locked.
    static constexpr uint32_t kNoSink = UINT32_MAX;  // PA_INVALID_INDEX: not a monitor
    uint32_t fSinkIndex = kNoSink;
    int64_t fSinkLatencyUsecs = 0;
    Clock::time_point fNextLatencyAsk;  // reader
    Clock::time_point fLastHeardAt;     // reader
    // With the loop locked: the context the server's events are asked of,
    // and whether a new stream began since the last look for the app's.
    pa_context* fSubscribed = nullptr;
    bool fNewStream = false;
};

}  // namespace vuplay
