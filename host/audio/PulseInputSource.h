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
// A monitor is read without asking the server for any latency: the sink
// keeps the pace its players asked for (PulseAudio renders up to two seconds
// ahead for a player such as paplay), and the monitor hands on what the sink
// renders as it renders it. Each block says when it is heard
// (LastBlockHeardAt): when
// it leaves the speakers, which the stream's timing tells, that latency
// after the monitor had it. A block that came early waits here, in a buffer
// of ours, until the player hears it. Asking for a short latency instead
// makes the sink, and every client of it, wake at the meter's rate, and
// PipeWire's graph shorten its quantum for everyone.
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

    // Tells the user that the input was lost, is waited for, and is back;
    // called on the reader's thread.
    using Notice = std::function<void(const std::string&)>;

    // How the sink is paced. TheSinks: as its players asked, and the blocks
    // wait here until heard (fragments of one block; of
    // kUnsaidFragmentBlocks where the server reports no latency for the
    // sink, as PipeWire does, whose graph takes the fragment for a latency
    // asked for). OneBlock: the sink is asked for one block of latency, so
    // that each block comes as it is played (a test's listener, watching
    // what the sink does, not when it is heard).
    enum class Pace { TheSinks, OneBlock };

    // `source` empty: the default monitor. `server` null: the default server.
    // Connects now: null and a message when the server or the source cannot
    // be reached.
    static std::unique_ptr<PulseInputSource> Open(const std::string& source, const char* server,
                                                  std::string* error, Notice say = {},
                                                  Pace pace = Pace::TheSinks);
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
    // Reader thread, right after ReadBlock(): when the first frame of the
    // block just read is heard. For a sink's monitor, from the stream's
    // timing: the server's write index at its last answer and the sink's
    // latency then (asked every kTimingRefresh and whenever the server says
    // the sink changed, e.g. a Bluetooth profile), counted on by the bytes
    // since. Unknown, time_point{}, for other sources and before the first
    // answer.
    Clock::time_point LastBlockHeardAt() const override { return fLastHeardAt; }

    // The most a block is held here before it is heard, with room for as
    // much again: what a sink renders ahead of its speakers.
    static constexpr int64_t kMostEarlyUsecs = 2000000;
    // A monitor's fragment where the server says nothing of the sink's
    // latency: 2048 frames at 44.1 kHz, more than PipeWire's default largest
    // quantum (2048 frames at 48 kHz), which a shorter one would lower for
    // the whole graph.
    static constexpr int kUnsaidFragmentBlocks = 2;
    // How often the server is asked where the stream is, besides whenever
    // the monitored sink changes.
    static constexpr std::chrono::seconds kTimingRefresh{5};

    // Bytes taken from the library and not yet read, oldest first: a ring
    // of a fixed size, allocated when a stream is connected.
    class Held {
    public:
        void Reset(size_t capacity);
        size_t Size() const { return fSize; }
        size_t Room() const { return fBytes.size() - fSize; }
        void Push(const uint8_t* bytes, size_t length);  // null: silence
        void Pop(uint8_t* out, size_t length);

    private:
        std::vector<uint8_t> fBytes;
        size_t fHead = 0;
        size_t fSize = 0;
    };

private:
    PulseInputSource(std::string source, const char* server, Notice say, Pace pace);
    bool Connect(std::string* error);
    void Subscribe();
    bool FindAppStream(uint32_t* input, std::string* monitor, std::string* error);
    bool ConnectStream(std::string* error);
    void Lost();
    bool WaitForInput(bool tryAtOnce);
    static void OnServerEvent(pa_context*, pa_subscription_event_type_t type, uint32_t index,
                              void* input);
    static void OnData(pa_stream* stream, size_t bytes, void* input);
    bool TakeFragments(bool forReader);
    int64_t MonitoredLatencyUsecs(const std::string& device);
    void AskForTiming();
    static void OnTiming(pa_stream* stream, int success, void* input);

    std::string fAsked;  // connected to by this name, also again
    std::string fApp;    // not empty: that application's stream, through its sink's monitor
    std::string fName;
    std::string fServer;
    bool fHasServer;
    Notice fSay;
    Pace fPace;
    std::unique_ptr<PulseLoop> fLoop;
    pa_stream* fStream = nullptr;  // used with the loop locked
    // Fragments taken from the library and not yet read, in order; used
    // with the loop locked, by the reader and the read callback. The
    // callback fills it up to its capacity (twice kMostEarlyUsecs); a
    // reader that fell behind takes the rest itself.
    Held fTaken;
    // Used with the loop locked.
    Clock::time_point fTimingAskedAt;
    // Bytes dropped from the library since the stream was connected: the
    // stream's read index.
    int64_t fReadBytes = 0;
    // From the server's last timing answer: the stream's write index then,
    // and when the byte there is heard.
    bool fAnchored = false;
    // The sink rendered again since: asked for again when the next data comes.
    bool fTimingStale = false;
    int64_t fAnchorBytes = 0;
    Clock::time_point fAnchorHeard;
    // Reader thread: blocks were metered since the start; the current wait
    // has been said.
    bool fMetered = false;
    bool fWaitSaid = false;
    bool fFollowing = false;  // waiting for an application's next stream
    // The sink a monitor watches, found when the stream is connected; used
    // with the loop locked.
    static constexpr uint32_t kNoSink = UINT32_MAX;  // PA_INVALID_INDEX: not a monitor
    uint32_t fSinkIndex = kNoSink;
    Clock::time_point fLastHeardAt;  // reader
    // With the loop locked: the context the server's events are asked of,
    // and whether a new stream began since the last look for the app's.
    pa_context* fSubscribed = nullptr;
    bool fNewStream = false;
};

}  // namespace vuplay
