// Live input from a JACK server (jackd, or PipeWire's JACK interface): a
// client named "vu-meter" with two input ports, "in_left" and "in_right".
//
// Threads:
// - JACK's process thread runs the process callback, which only copies the
//   two port buffers into a lock-free ring (JackFrameRing) and returns.
// - JACK's other threads report a new buffer size or rate, an xrun, or the
//   server going away; each only stores an atomic. The client of a server
//   that went away is closed once libjack's notification thread is done
//   (see Session in the .cpp).
// - One reader thread of ours (the player's) calls ReadBlock, which waits
//   until the ring holds a whole block, converts it to 16-bit stereo as the
//   file path does, and returns it at once. The same thread notices a server
//   that went away, closes the client, tries every second to reach the server
//   again without starting one, and then reconnects the ports.
// - Any thread may call Interrupt and Status.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/audio/AudioSource.h"
#include "host/audio/JackFrameRing.h"
#include "host/audio/StereoMix.h"

namespace vuplay {

struct JackInputOptions {
    // What feeds the two inputs: port names, or regular expressions matched
    // against the server's output ports (the first match is taken). Both
    // empty: the first two physical capture ports, or the only one on both
    // sides.
    std::string leftPort;
    std::string rightPort;
    // Tells the user what happens to the connection (lost, back); called on
    // the reader thread, never on one of JACK's.
    std::function<void(const std::string&)> say;
};

// What the progress line shows.
struct JackStatus {
    std::string clientName;
    bool connected = false;  // false while the server is away
    int rate = 0;
    int bufferFrames = 0;
    int64_t xruns = 0;          // since the start, over every server
    double secondsMetered = 0;  // audio turned into blocks
};

class JackInput {
public:
    static constexpr const char* kClientName = "vu-meter";
    static constexpr const char* kPortNames[2] = {"in_left", "in_right"};
    static constexpr std::chrono::seconds kRetryInterval{1};

    // Opens the client on the running server (never starts one), activates it
    // and connects its ports. Null and a message when there is no server or
    // a port asked for is not there (the message lists the ones that are).
    static std::shared_ptr<JackInput> Open(JackInputOptions options, std::string* error);
    ~JackInput();  // closes the client; the reader must have returned

    // Reader thread: the next 1024 frames, kBlockFrames; 0 once interrupted.
    int ReadBlock(Block& block);
    // Any thread: ReadBlock returns 0 now and from then on.
    void Interrupt();

    // Reader thread: when ReadBlock() will next wake by its own timer to take
    // a block (now, when one is there); max() while the server is away.
    std::chrono::steady_clock::time_point NextReadDue() const;

    int SampleRate() const { return fRate.load(std::memory_order_relaxed); }
    JackStatus Status() const;

    // The player's view of this input; it keeps the input alive.
    static std::unique_ptr<AudioSource> MakeSource(std::shared_ptr<JackInput> input);

private:
    struct Session;
    using Clock = std::chrono::steady_clock;

    explicit JackInput(JackInputOptions options);
    bool Connect(std::string* error);
    void ConnectPending();
    void ServerLost();
    void TryReconnect();
    Clock::time_point NextBlockDue() const;
    void WaitUntil(Clock::time_point deadline);
    void SetConnected(bool connected);

    JackInputOptions fOptions;
    StereoMix fStereo{2};
    JackFrameRing fRing;
    std::vector<float> fScratch;  // one block of interleaved floats

    // Reader thread (and the opening thread, before the reader starts).
    std::unique_ptr<Session> fSession;
    std::unique_ptr<Session> fLostSession;  // its server went away; not closed yet
    std::vector<int> fPendingSides;         // inputs still to be connected
    // What came in while the player was still starting is not live any more.
    bool fFirstRead = true;
    bool fPendingSaid = false;
    Clock::time_point fNextAttempt;

    // Written by JACK's threads (and the reader on a new session), read by
    // the reader and Status.
    std::atomic<int> fRate{0};
    std::atomic<int> fBufferFrames{0};
    std::atomic<int64_t> fXruns{0};
    // The JACK frame time at which the next process cycle starts; -1 before
    // the first cycle of a session.
    std::atomic<int64_t> fNextCycleFrame{-1};

    // Reader writes, Status reads.
    std::atomic<int64_t> fMeteredUsecs{0};
    std::atomic<bool> fConnected{false};
    mutable std::mutex fNameLock;  // guards fClientName
    std::string fClientName;

    // Interrupt sets the flag and wakes the reader's wait.
    std::atomic<bool> fInterrupted{false};
    std::mutex fWaitLock;
    std::condition_variable fWake;
};

}  // namespace vuplay
