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
//
// Playback control (pause, seek, next) comes from any thread as requests
// that the writer carries out before its next block. Whatever was written but
// not yet heard is then thrown away, from the queue and from the sink; a
// generation count tells the feeder which blocks are gone.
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
    bool paused = false;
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

    // Any thread. A pause stops the blocks at once: what the sink holds is
    // thrown away and, from a source that can seek, played again on resuming
    // (from a pipe it plays out first). A seek moves the current source by
    // `seconds` from what was last heard, clamped to the source; Next leaves
    // it for the next one. A live source can do neither; while paused, its
    // blocks are read and dropped.
    void TogglePause();
    void SeekBy(double seconds);
    void Next();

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
        uint64_t generation = 0;
        bool end = false;
    };

    void WriterLoop();
    void FeederLoop();
    bool OpenSink(int rate);
    bool WriteBlock(const Block& block);
    void FallBackToClock(const std::string& reason);
    void Push(std::unique_ptr<Queued> item);
    // Writer thread, before each block of `source`: carries out the requests,
    // waiting while paused. False when the source is to be left (Next, the
    // player stopping, a live input ending during a pause).
    bool FollowRequests(AudioSource& source, const SourceInfo& info, int64_t& position);
    // With fLock held: the source continues from `position`, heard from now.
    void MovedLocked(const SourceInfo& info, int64_t position);
    // With fLock held: the blocks not yet heard are thrown away.
    void DropUnheardLocked();
    bool Stopping() const;

    std::vector<SourceEntry> fSources;
    BlockConsumer& fConsumer;
    StopSignal& fStop;
    Console& fConsole;

    // Guards the identity of fSink: the writer replaces it, Stop() interrupts it.
    std::mutex fSinkLock;
    std::unique_ptr<AudioSink> fSink;
    bool fSinkIsClock = false;               // writer thread only
    int fSinkRate = 0;                       // writer thread only
    BlockPacer::Clock::time_point fLastEnd;  // writer thread only: when the last block ends
    bool fPauseDone = false;                 // writer thread only: the pause was carried out

    // Guards the queue, fStopping, the requests, the counters and fNow.
    // fQueueChanged also wakes a paused writer.
    mutable std::mutex fLock;
    std::condition_variable fQueueChanged;
    std::deque<std::unique_ptr<Queued>> fQueue;
    uint64_t fGeneration = 0;  // raised whenever unheard blocks are thrown away
    bool fStopping = false;
    bool fPaused = false;
    double fSeekSeconds = 0;  // asked for and not yet done
    bool fSkip = false;
    size_t fHeardSource = SIZE_MAX;  // the index of the source fNow shows
    int64_t fHeard = 0;
    int64_t fDropped = 0;
    int fFailed = 0;
    NowPlaying fNow;

    std::thread fWriter;
    std::thread fFeeder;
};

}  // namespace vuplay
