// The player's two threads.
//
// The writer thread opens the sources one after another, decodes several
// blocks at a time into a ring of slots allocated once, and writes them to the
// sink, which paces it (the sound server's buffer, or the clock). After each
// write the sink's latency figure tells when each of those blocks will be
// heard; then the writer publishes them to the feeder.
//
// The feeder thread takes the blocks in order, sleeps until each one is heard
// and hands it to the consumer (the add-on's Render): one wake-up a block, and
// no lock, allocation or system call on its way but that one sleep. It copies
// each block out before the consumer sees it, so the writer never waits on
// the consumer: a block the feeder has left behind its heard time by more
// than kStaleAfter is dropped when its slot is needed.
//
// A live source (a monitor, JACK ports) is heard by the writer itself: it
// reads each block when the input has it and hands it to the consumer at its
// heard time, without the ring, so that a block costs one wake-up of the
// player's (the source's own wait) rather than one for each thread. The
// feeder then only waits for the end.
//
// When the last source ends, the feeder posts EndOfInput to the StopSignal
// once the last block has been heard. Stop() (main thread) ends both threads,
// interrupting any wait of either.
//
// Playback control (pause, seek, next) comes from any thread as requests
// that wake the writer, also out of a wait for the sink; it carries them out
// before its next write. Whatever was written but not yet heard is then
// thrown away, from the ring and from the sink; a generation count tells the
// feeder which blocks are gone. A source that has ended is held until its
// last blocks are nearly heard, so that a request still finds it. A request
// is about the source that is heard: when the writer is already reading the
// next one, it goes back to the one heard (a seek, a pause) or opens the one
// after it again (Next).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/Console.h"
#include "host/StopSignal.h"
#include "host/audio/AudioSink.h"
#include "host/audio/AudioSource.h"
#include "host/audio/BlockPacer.h"
#include "host/audio/Wakeup.h"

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

// Every hook runs on the thread that hears the blocks, one at a time: the
// feeder for played sources, the writer for a live one.
class BlockConsumer {
public:
    virtual ~BlockConsumer() = default;
    virtual void SourceStarted(const SourceInfo& source) = 0;
    virtual void BlockHeard(const HeardBlock& block) = 0;
    // The hearing thread is about to sleep until `until`, when the next block
    // is heard; while blocks come they follow each other every `period`.
    // `until` is time_point::max() (and `period` 0) when it waits for a block
    // with none ready: paused, starved, at the end. Must not block.
    virtual void FeederSleeps(std::chrono::steady_clock::time_point until,
                              std::chrono::steady_clock::duration period) {
        (void)until;
        (void)period;
    }
};

// Opens one source when its turn comes (on the writer thread); null and a
// message when it cannot. `path` is for SongInfo only.
struct SourceEntry {
    std::function<std::unique_ptr<AudioSource>(std::string* error)> open;
    std::string path;
};

// What the progress line shows.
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
    using Clock = BlockPacer::Clock;

    // Slots between the writer and the feeder: a sound server's buffer (with
    // the sink's own queue, three seconds), one write and the lag allowed to
    // the feeder fit with room to spare.
    static constexpr size_t kRingBlocks = 192;
    // How long after its heard time a block the feeder has not reached may
    // be dropped to make room.
    static constexpr std::chrono::milliseconds kStaleAfter{250};
    // How long before the end of a source is heard the next one is opened:
    // room for the opening; until then a request finds the source that is
    // heard still open.
    static constexpr std::chrono::milliseconds kNextSourceAhead{300};
    // How often a sound server that went away is tried again.
    static constexpr std::chrono::seconds kServerRetry{1};

    // `sink` is the first choice; when it fails to open, the player says so
    // once and goes on silently with a ClockSink. When it fails to write
    // once it played (its sound server went away), the player says so, throws
    // away what was not heard, as a pause does, and opens it again every
    // kServerRetry: the source goes on from what was heard when it is back.
    Player(std::vector<SourceEntry> sources, std::unique_ptr<AudioSink> sink,
           BlockConsumer& consumer, StopSignal& stop, Console& console);
    ~Player();  // stops

    // Before Start(): every block is heard this much later than the sink or
    // the source says (earlier when negative, but never before it is
    // there): the latency no server reports (--offset).
    void SetHeardOffset(std::chrono::milliseconds offset) { fOffset = offset; }

    void Start();
    // Main thread: ends both threads and waits for them; no consumer hook
    // runs after it returns. Safe to call twice.
    void Stop();

    // Any thread. A pause stops the blocks at once: what the sink holds is
    // thrown away and, from a source that can seek, played again on resuming.
    // A seek moves the current source by `seconds` from what was last heard,
    // clamped to the source; Next leaves it for the next one. A live source
    // can do neither; while paused, its blocks are read and dropped.
    void TogglePause();
    void SeekBy(double seconds);
    void Next();

    // Any thread.
    NowPlaying Now() const;
    int64_t BlocksHeard() const { return fHeard.load(std::memory_order_relaxed); }
    int64_t BlocksDropped() const { return fDropped.load(std::memory_order_relaxed); }
    int SourcesFailed() const { return fFailed.load(std::memory_order_relaxed); }
    // After Stop(): the sources that could not be read, in order: those that
    // failed to open and those that ended saying why (no audio, damaged,
    // cut short).
    std::vector<size_t> UnreadSources() const;
    size_t SourceCount() const { return fSources.size(); }

private:
    // One block on its way, beside its samples in fSamples; the writer fills
    // both before publishing them, the feeder only reads them, between taking
    // the block and marking it done.
    struct Slot {
        const SourceInfo* source = nullptr;  // in fInfo
        int64_t blockIndex = 0;
        int64_t positionFrames = 0;
        // The frames of the block that are the source's: a file's last block
        // is padded with silence, which the consumer gets but the sink does
        // not play, so that the file ends when its own samples are heard.
        int frames = kBlockFrames;
        Clock::time_point heardAt;
        uint64_t generation = 0;  // fGeneration when it was written
        bool end = false;         // no samples: the input is over once this is heard
    };

    // What FollowRequests tells the writer to do with the current source.
    enum class Course { Go, Moved, Leave };
    // Where a request sends the writer when it leaves the current source:
    // the source to open next, and where in it to start.
    struct GoTo {
        size_t index = 0;
        int64_t frame = 0;
    };
    // How a write ended: all written, cut short by a request, or failed.
    enum class Written { All, Requested, Failed };

    // ---- writer thread ----
    void WriterLoop();
    bool PlaySource(size_t index, AudioSource& source, const GoTo* cameBy, int64_t* next);
    bool PlayLive(AudioSource& source, const SourceInfo* info);
    bool GoOnAtRate(int rate, const SourceInfo** info, std::chrono::nanoseconds* blockDuration);
    bool WaitToHear(Clock::time_point at, Clock::duration period);
    void HearLive(const SourceInfo& info, int64_t position, int frames, bool first);
    void SetReading(AudioSource* source);
    Written Deliver(int64_t first, int64_t end, std::chrono::nanoseconds blockDuration);
    bool MakeRoom(int64_t first, int64_t end);
    // Before each write of `source`: carries out the requests, waiting while
    // paused. Moved: the source was sought; Leave: Next, the stop, or a live
    // input that ended during a pause.
    Course FollowRequests(AudioSource& source, const SourceInfo& info, int64_t* position);
    int64_t SoughtFrame(const SourceInfo& info, double seconds) const;
    size_t HeardIndex() const;
    size_t FirstToOpen(size_t index) const;
    const SourceInfo* InfoOf(size_t index) const;
    bool RequestsPending() const;
    void Request();
    void ThrowAwayUnheard();
    bool FreeSlotOf(int64_t previous);
    void WaitForFeeder(Clock::time_point until);
    Written WriteSlots(int64_t first, int64_t end);
    void Publish(int64_t end);
    bool OpenSink(int rate);
    Written WriteFrames(const int16_t* samples, int64_t frames);
    void FallBackToClock(const std::string& reason);
    void ReopenLostSink();

    // ---- feeder thread ----
    void FeederLoop();
    int64_t TakeNext();  // -1 once stopping
    bool Current(uint64_t generation) const {
        return fGeneration.load(std::memory_order_seq_cst) == generation;
    }
    void FinishedWith();
    bool SleepUntil(Clock::time_point at, Clock::duration period, uint64_t generation);

    bool Stopping() const { return fStopping.load(std::memory_order_acquire); }
    size_t IndexOf(int64_t sequence) const { return size_t(sequence) % fRing.size(); }
    Slot& SlotFor(int64_t sequence) { return fRing[IndexOf(sequence)]; }
    Block& SamplesFor(int64_t sequence) { return fSamples[IndexOf(sequence)]; }

    std::vector<SourceEntry> fSources;
    BlockConsumer& fConsumer;
    StopSignal& fStop;
    Console& fConsole;

    // Guards which sink and source are current: the writer changes them,
    // Stop() interrupts them.
    std::mutex fCurrentLock;
    std::unique_ptr<AudioSink> fSink;
    AudioSource* fReading = nullptr;  // the source being read, if any
    bool fSinkIsClock = false;        // writer thread only
    bool fSinkLost = false;           // writer thread only: its sound server went away
    Clock::duration fOffset{0};       // set before the threads start
    int fSinkRate = 0;                // writer thread only

    std::vector<Slot> fRing;
    // The slots' samples, one after another, so that a run of blocks goes to
    // the sink in one write.
    std::vector<Block> fSamples;
    Block fHeardSamples{};          // feeder thread only: the block the consumer is given
    bool fFeederAnnounced = false;  // feeder thread only: FeederSleeps told of a wake-up
    Block fDiscarded{};             // writer thread only: live input read during a pause
    Block fLiveSamples{};           // writer thread only: the live block being heard
    // One a source (and one more each time a live source changes its rate),
    // added by the writer before the first block that points to it is
    // published and never changed after; a deque, so that they stay put.
    std::deque<SourceInfo> fInfo;

    // Blocks are numbered from 0 over the whole run. fPublished: the writer
    // has published every block below it. fTaken: the next block to take;
    // the feeder takes one at a time, the writer drops stale ones, both by
    // compare-and-swap, so a block is either heard or dropped. fHearing: the
    // block the feeder has taken and not yet copied out, or -1.
    std::atomic<int64_t> fPublished{0};
    std::atomic<int64_t> fTaken{0};
    std::atomic<int64_t> fHearing{-1};
    // Set by each side before it sleeps on the other, so that the other
    // signals only a sleeper.
    std::atomic<bool> fFeederIdle{false};
    std::atomic<bool> fWriterWaiting{false};
    Wakeup fFeederWake;
    Wakeup fWriterWake;
    std::atomic<bool> fStopping{false};
    // Raised by the writer whenever it throws away the blocks not yet heard.
    std::atomic<uint64_t> fGeneration{0};

    // The requests, from any thread; the writer carries them out.
    mutable std::mutex fRequestLock;
    bool fPaused = false;
    double fSeekSeconds = 0;  // asked for and not yet done
    int fSkips = 0;           // Next, as many times as it was asked
    // Counts the requests; the writer has carried out all up to fHandled.
    std::atomic<uint64_t> fRequests{0};
    uint64_t fHandled = 0;            // writer thread only
    bool fPauseDone = false;          // writer thread only: the pause was carried out
    std::optional<GoTo> fGoTo;        // writer thread only: set by a request that leaves the source
    std::vector<bool> fCouldNotOpen;  // writer thread only: sources that failed to open
    std::vector<bool> fUnread;        // writer thread only (then Stop()'s caller): not read whole
    Clock::time_point fLastEnd;       // writer thread only: when the last block ends

    // Written by the feeder, read by any thread.
    std::atomic<const SourceInfo*> fCurrentSource{nullptr};
    std::atomic<int64_t> fPosition{0};
    std::atomic<int64_t> fHeard{0};
    std::atomic<int64_t> fDropped{0};
    std::atomic<int> fFailed{0};  // written by the writer

    std::thread fWriter;
    std::thread fFeeder;
};

}  // namespace vuplay
