// The player's two threads.
//
// The writer thread opens the sources one after another, reads their blocks
// and writes them to the sink, which paces it (the sound server's buffer, or
// the clock). After each write the sink's latency figure tells when that
// block will be heard; the block goes into a queue with that moment.
//
// The feeder thread takes the blocks from the queue, waits until each is
// heard and hands it to the consumer (the add-on's Render). The writer never
// waits on the feeder: when the consumer falls far behind, the oldest queued
// blocks are dropped instead.
//
// When the last source ends, the feeder posts EndOfInput to the StopSignal
// once the last block has been heard. Stop() (main thread) ends both threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/Console.h"
#include "host/StopSignal.h"
#include "host/audio/AudioSink.h"
#include "host/audio/AudioSource.h"
#include "host/audio/BlockPacer.h"

namespace vuplay {

struct SourceInfo {
    size_t index = 0;
    std::string name;
    std::string path;          // empty for the demo and live input
    int64_t totalFrames = -1;  // -1: unknown or endless
    int rate = 0;
};

struct HeardBlock {
    const Block& samples;
    const SourceInfo& source;
    int64_t blockIndex;      // within the source, from 0
    int64_t positionFrames;  // of the block's first frame within the source
};

// Both hooks run on the feeder thread.
class BlockConsumer {
public:
    virtual ~BlockConsumer() = default;
    virtual void SourceStarted(const SourceInfo& source) = 0;
    virtual void BlockHeard(const HeardBlock& block) = 0;
};

// Opens one source when its turn comes (on the writer thread); null and a
// message when it cannot. `path` is for SongInfo only.
struct SourceEntry {
    std::function<std::unique_ptr<AudioSource>(std::string* error)> open;
    std::string path;
};

// What the progress line shows; a copy taken under the player's lock.
struct NowPlaying {
    bool started = false;
    std::string name;
    int64_t positionFrames = 0;
    int64_t totalFrames = -1;
    int rate = 0;
};

class Player {
public:
    // The queue holds about six seconds of blocks before dropping the oldest.
    static constexpr size_t kQueueCapacity = 256;

    // `sink` is the first choice; when it fails to open or to write, the
    // player says so once and goes on silently with a ClockSink.
    Player(std::vector<SourceEntry> sources, std::unique_ptr<AudioSink> sink,
           BlockConsumer& consumer, StopSignal& stop, Console& console);
    ~Player();  // stops

    void Start();
    // Main thread: ends both threads and waits for them; no consumer hook
    // runs after it returns. Safe to call twice.
    void Stop();

    NowPlaying Now() const;
    int64_t BlocksHeard() const;
    int64_t BlocksDropped() const;
    int SourcesFailed() const;  // could not be opened
    size_t SourceCount() const { return fSources.size(); }

private:
    struct Queued {
        Block samples;
        std::shared_ptr<const SourceInfo> source;
        int64_t blockIndex = 0;
        int64_t positionFrames = 0;
        BlockPacer::TimePoint heardAt;
        bool end = false;
    };

    void WriterLoop();
    void FeederLoop();
    bool OpenSink(int rate);
    bool WriteBlock(const Block& block);
    void FallBackToClock(const std::string& reason);
    void Push(std::unique_ptr<Queued> item);
    bool Stopping() const;

    std::vector<SourceEntry> fSources;
    BlockConsumer& fConsumer;
    StopSignal& fStop;
    Console& fConsole;

    // Guards the identity of fSink: the writer replaces it, Stop() interrupts it.
    std::mutex fSinkLock;
    std::unique_ptr<AudioSink> fSink;
    bool fSinkIsClock = false;  // writer thread only
    int fSinkRate = 0;          // writer thread only

    // Guards the queue, fStopping, the counters and fNow.
    mutable std::mutex fLock;
    std::condition_variable fQueueChanged;
    std::deque<std::unique_ptr<Queued>> fQueue;
    bool fStopping = false;
    int64_t fHeard = 0;
    int64_t fDropped = 0;
    int fFailed = 0;
    NowPlaying fNow;

    std::thread fWriter;
    std::thread fFeeder;
};

}  // namespace vuplay
