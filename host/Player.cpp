// Sections: construction and stopping; requests; the writer thread (sources,
// the ring, the sink); the feeder thread.
//
// Memory order. The writer fills a slot, then publishes it with a release
// store of fPublished that the feeder's acquire load pairs with. The feeder
// reads the slot between marking the block in fHearing and clearing that
// mark; the writer fills the slot again only after seeing the block taken
// and the mark gone or moved on (or after dropping the block itself, which
// the feeder then never takes). fTaken, fHearing, fGeneration and the idle
// and waiting flags are sequentially consistent, so each side either sees the
// other's news or, going to sleep, is signalled.
#include "host/Player.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "host/audio/ClockSink.h"

namespace vuplay {

namespace {

void name_this_thread(const char* name) {
    pthread_setname_np(pthread_self(), name);
}

}  // namespace

// ---- construction and stopping ----

Player::Player(std::vector<SourceEntry> sources, std::unique_ptr<AudioSink> sink,
               BlockConsumer& consumer, StopSignal& stop, Console& console)
    : fSources(std::move(sources)),
      fConsumer(consumer),
      fStop(stop),
      fConsole(console),
      fSink(std::move(sink)),
      fRing(kRingBlocks),
      fSamples(kRingBlocks),
      fCouldNotOpen(fSources.size(), false),
      fUnread(fSources.size(), false) {
    if (!fSink) {
        fSink = std::make_unique<ClockSink>();
    }
    fSinkIsClock = dynamic_cast<ClockSink*>(fSink.get()) != nullptr;
}

Player::~Player() {
    Stop();
}

void Player::Start() {
    fWriter = std::thread([this] {
        name_this_thread("vuplay-writer");
        WriterLoop();
    });
    fFeeder = std::thread([this] {
        name_this_thread("vuplay-feeder");
        FeederLoop();
    });
}

void Player::Stop() {
    fStopping.store(true, std::memory_order_seq_cst);
    fFeederWake.Signal();
    fWriterWake.Signal();
    {
        std::lock_guard lock(fCurrentLock);
        if (fReading) {
            fReading->Interrupt();
        }
        fSink->Interrupt();
    }
    if (fWriter.joinable()) {
        fWriter.join();
    }
    if (fFeeder.joinable()) {
        fFeeder.join();
    }
}

std::vector<size_t> Player::UnreadSources() const {
    std::vector<size_t> unread;
    for (size_t i = 0; i < fUnread.size(); ++i) {
        if (fUnread[i]) {
            unread.push_back(i);
        }
    }
    return unread;
}

NowPlaying Player::Now() const {
    NowPlaying now;
    {
        std::lock_guard lock(fRequestLock);
        now.paused = fPaused;
    }
    const SourceInfo* info = fCurrentSource.load(std::memory_order_acquire);
    if (!info) {
        return now;
    }
    now.started = true;
    now.name = info->name;
    now.totalFrames = info->totalFrames;
    now.rate = info->rate;
    now.positionFrames = fPosition.load(std::memory_order_relaxed);
    return now;
}

// ---- requests ----

void Player::TogglePause() {
    {
        std::lock_guard lock(fRequestLock);
        fPaused = !fPaused;
    }
    Request();
}

void Player::SeekBy(double seconds) {
    {
        std::lock_guard lock(fRequestLock);
        fSeekSeconds += seconds;
    }
    Request();
}

void Player::Next() {
    {
        std::lock_guard lock(fRequestLock);
        ++fSkips;
    }
    Request();
}

// Counts the request and wakes the writer, also out of a wait for the sink.
void Player::Request() {
    fRequests.fetch_add(1, std::memory_order_seq_cst);
    fWriterWake.Signal();
    std::lock_guard lock(fCurrentLock);
    fSink->Wake();
}

bool Player::RequestsPending() const {
    return fRequests.load(std::memory_order_seq_cst) != fHandled;
}

Player::Course Player::FollowRequests(AudioSource& source, const SourceInfo& info,
                                      int64_t* position) {
    Course course = Course::Go;
    while (!Stopping()) {
        fHandled = fRequests.load(std::memory_order_seq_cst);
        int skips = 0;
        bool paused = false;
        double seek = 0;
        {
            std::lock_guard lock(fRequestLock);
            if (source.Live()) {
                fSkips = 0;  // nothing to seek in, nothing to go to
                fSeekSeconds = 0;
            }
            skips = std::exchange(fSkips, 0);
            seek = std::exchange(fSeekSeconds, 0.0);
            paused = fPaused;
        }
        // A sound server that went away is waited for as in a pause, which
        // throws away what it lost and goes back to what was heard.
        const bool waiting = fSinkLost && !fSinkIsClock;
        paused = paused || waiting;
        // Every request is about the source that is heard. In its last
        // moments that is still an earlier one than this, read ahead: the
        // writer then goes back to it, or to the one after it.
        if (skips > 0) {
            ThrowAwayUnheard();
            size_t to = HeardIndex();
            while (skips-- > 0) {
                to = FirstToOpen(to + 1);
            }
            fGoTo = GoTo{to, 0};
            return Course::Leave;
        }
        const bool pausing = paused && !fPauseDone;
        if ((seek != 0 || pausing) && !source.Live() &&
            (source.CanSeek() || HeardIndex() < info.index)) {
            // From what is heard (the start, before this source is heard at
            // all): the blocks after it are thrown away first.
            ThrowAwayUnheard();
            const size_t heard = HeardIndex();
            if (const SourceInfo* earlier = heard < info.index ? InfoOf(heard) : nullptr) {
                fGoTo = GoTo{heard, SoughtFrame(*earlier, seek)};
                fPauseDone = paused;
                return Course::Leave;
            }
            const int64_t frame = SoughtFrame(info, seek);
            if (source.CanSeek() && source.Seek(frame)) {
                *position = frame;
                fPosition.store(frame, std::memory_order_relaxed);
                fCurrentSource.store(&info, std::memory_order_release);
                course = Course::Moved;
            }
        } else if (pausing && source.Live()) {
            ThrowAwayUnheard();
        }
        fPauseDone = paused;
        if (RequestsPending()) {
            continue;  // another came meanwhile
        }
        if (!paused) {
            return course;
        }
        if (source.Live()) {
            // Real time goes on: keep reading, so the input does not pile up.
            if (source.ReadBlock(fDiscarded) == 0) {
                return Course::Leave;
            }
        } else if (waiting) {
            if (!fWriterWake.WaitUntil(Clock::now() + kServerRetry)) {
                ReopenLostSink();
            }
        } else {
            fWriterWake.WaitUntil(Clock::time_point::max());
        }
    }
    return Course::Leave;
}

// Where a seek of `seconds` from what is heard of that source lands, within it.
int64_t Player::SoughtFrame(const SourceInfo& info, double seconds) const {
    const SourceInfo* heardSource = fCurrentSource.load(std::memory_order_acquire);
    const int64_t heard = heardSource && heardSource->index == info.index
                              ? fPosition.load(std::memory_order_relaxed)
                              : 0;
    const int64_t end = info.totalFrames >= 0 ? info.totalFrames : int64_t(1) << 62;
    const double target = double(heard) + std::round(seconds * info.rate);
    return int64_t(std::clamp(target, 0.0, double(end)));
}

// The source that is heard, or before any is, the first that will be.
size_t Player::HeardIndex() const {
    const SourceInfo* heard = fCurrentSource.load(std::memory_order_acquire);
    return heard ? heard->index : FirstToOpen(0);
}

// The first source from `index` on that has not failed to open.
size_t Player::FirstToOpen(size_t index) const {
    while (index < fSources.size() && fCouldNotOpen[index]) {
        ++index;
    }
    return index;
}

// The latest description of a source that was opened.
const SourceInfo* Player::InfoOf(size_t index) const {
    for (auto it = fInfo.rbegin(); it != fInfo.rend(); ++it) {
        if (it->index == index) {
            return &*it;
        }
    }
    return nullptr;
}

// Every block written and not yet heard goes, from the ring and the sink. On
// return the feeder holds none of them, so what it shows as heard is final.
void Player::ThrowAwayUnheard() {
    fGeneration.fetch_add(1, std::memory_order_seq_cst);
    int64_t taken = fTaken.load(std::memory_order_seq_cst);
    const int64_t published = fPublished.load(std::memory_order_relaxed);
    while (taken < published &&
           !fTaken.compare_exchange_weak(taken, published, std::memory_order_seq_cst)) {
    }
    fFeederWake.Signal();
    // The feeder lets go of a block it holds as soon as it sees the new
    // generation.
    while (fHearing.load(std::memory_order_seq_cst) >= 0 && !Stopping()) {
        WaitForFeeder(Clock::now() + std::chrono::milliseconds(10));
    }
    fSink->Flush();
    fLastEnd = Clock::now();
}

// ---- the writer thread ----

void Player::WriterLoop() {
    int64_t next = 0;  // the block to fill next
    fLastEnd = Clock::now();
    std::optional<GoTo> goTo;  // how the source to open was come to, when by a request
    for (size_t i = 0; i < fSources.size() && !Stopping();) {
        if (fCouldNotOpen[i]) {
            ++i;  // said so when it was first tried
            continue;
        }
        std::string error;
        std::unique_ptr<AudioSource> source = fSources[i].open(&error);
        if (!source) {
            fConsole.Message(error);
            fFailed.fetch_add(1, std::memory_order_relaxed);
            fCouldNotOpen[i] = true;
            fUnread[i] = true;
            if (goTo) {
                goTo->frame = 0;
            }
            ++i;
            continue;
        }
        SetReading(source.get());
        fGoTo.reset();
        const bool sinkOpen = PlaySource(i, *source, goTo ? &*goTo : nullptr, &next);
        SetReading(nullptr);
        goTo = std::exchange(fGoTo, std::nullopt);
        // A source gone back to is read again and says it then.
        if ((!goTo || goTo->index > i) && !source->Problem().empty()) {
            fConsole.Message(source->Problem());
            fUnread[i] = true;
        }
        if (!sinkOpen) {
            break;
        }
        i = goTo ? goTo->index : i + 1;
    }
    while (!MakeRoom(next, next + 1) && !Stopping()) {
        fHandled = fRequests.load(std::memory_order_seq_cst);  // no source left to ask
    }
    if (Stopping()) {
        fSink->Flush();
        return;
    }
    Slot& end = SlotFor(next);
    end.end = true;
    end.heardAt = fLastEnd;
    end.generation = fGeneration.load(std::memory_order_relaxed);
    Publish(next + 1);
    fSink->Drain();
}

void Player::SetReading(AudioSource* source) {
    std::lock_guard lock(fCurrentLock);
    fReading = source;
    // Keep a stop that came before the source was current.
    if (source && Stopping()) {
        source->Interrupt();
    }
}

// Plays one source to its end (or Next, or the stop); false when no sink
// could be opened for it. `cameBy`: the request that led to it, which shows
// it as heard at once.
bool Player::PlaySource(size_t index, AudioSource& source, const GoTo* cameBy, int64_t* next) {
    SourceInfo described;
    described.index = index;
    described.name = source.Name();
    described.path = fSources[index].path;
    described.totalFrames = source.TotalFrames();
    described.rate = source.SampleRate();
    const SourceInfo* info = &fInfo.emplace_back(std::move(described));
    if (!OpenSink(info->rate)) {
        return false;
    }
    auto blockDuration = std::chrono::nanoseconds(block_duration_ns(info->rate));
    int64_t position = 0;
    bool ended = false;
    if (cameBy && cameBy->frame > 0) {
        if (source.CanSeek() && source.Seek(cameBy->frame)) {
            position = cameBy->frame;
        } else {
            ended = true;  // no way back into it: on to the next
        }
    }
    if (cameBy && !ended) {
        fPosition.store(position, std::memory_order_relaxed);
        fCurrentSource.store(info, std::memory_order_release);
    }
    if (source.Live()) {
        return PlayLive(source, info);
    }
    while (!Stopping()) {
        const Course course = FollowRequests(source, *info, &position);
        if (course == Course::Leave) {
            break;
        }
        if (course == Course::Moved) {
            ended = false;
        }
        if (ended) {
            // Held until its last blocks are nearly heard (the last source:
            // until they are), so that a request (a seek back, a pause)
            // still finds the source that is heard.
            const Clock::time_point due =
                fLastEnd - (index + 1 < fSources.size() ? kNextSourceAhead : Clock::duration(0));
            if (source.Live() || Clock::now() >= due) {
                break;
            }
            fWriterWake.WaitUntil(due);
            continue;
        }
        // Several blocks a write, as many as the sink takes at once.
        int64_t first = *next;
        const int64_t roomEnd =
            first + std::clamp<int64_t>(fSink->BlocksPerWrite(), 1, int64_t(kRingBlocks / 4));
        if (!MakeRoom(first, roomEnd)) {
            continue;  // a request or the stop
        }
        while (*next < roomEnd) {
            Slot& slot = SlotFor(*next);
            const int frames = source.ReadBlock(SamplesFor(*next));
            if (frames == 0) {
                ended = true;
                break;
            }
            // A live source may go on at another rate (a JACK server
            // restarted): what was read before goes out at the old one.
            if (source.SampleRate() != info->rate) {
                if (Deliver(first, *next, blockDuration) != Written::All) {
                    return true;
                }
                first = *next;
                if (!GoOnAtRate(source.SampleRate(), &info, &blockDuration)) {
                    return true;
                }
            }
            slot.source = info;
            slot.blockIndex = position / kBlockFrames;
            slot.positionFrames = position;
            slot.frames = frames;
            slot.end = false;
            position += frames;
            ++*next;
        }
        const Written written = Deliver(first, *next, blockDuration);
        if (written == Written::Failed) {
            break;
        }
        if (written == Written::Requested) {
            // A request cut the write short: the blocks not published are
            // read again after it, from where they began, where that can be.
            if (*next > first) {
                position = SlotFor(first).positionFrames;
                if (source.CanSeek()) {
                    source.Seek(position);
                }
                ended = false;
            }
            *next = first;
        }
    }
    return true;
}

// Reads a live source block by block and hears each one on this thread at
// its heard time (the sink's latency, as for the ring's blocks). A block cut
// short by a request is not heard: the request (a pause) throws it away.
// False when no sink could be opened for a new rate.
bool Player::PlayLive(AudioSource& source, const SourceInfo* info) {
    auto blockDuration = std::chrono::nanoseconds(block_duration_ns(info->rate));
    int64_t position = 0;
    bool first = true;
    while (!Stopping()) {
        // The request lock only when there is news: a request, or a pause
        // (read through in FollowRequests until it ends).
        if (RequestsPending() && FollowRequests(source, *info, &position) == Course::Leave) {
            break;
        }
        const Clock::time_point due = source.NextBlockDue();
        fConsumer.FeederSleeps(
            due, due == Clock::time_point::max() ? Clock::duration::zero() : blockDuration);
        const int frames = source.ReadBlock(fLiveSamples);
        if (frames == 0) {
            break;
        }
        // A server restarted at another rate: the source goes on at it.
        if (source.SampleRate() != info->rate &&
            !GoOnAtRate(source.SampleRate(), &info, &blockDuration)) {
            return false;
        }
        const Written written = WriteFrames(fLiveSamples.data(), kBlockFrames);
        if (written == Written::Failed) {
            break;
        }
        if (written == Written::Requested) {
            continue;
        }
        const Clock::time_point now = Clock::now();
        const Clock::time_point told = source.LastBlockHeardAt();
        const Clock::time_point heardAt = std::max(
            now, (told != Clock::time_point{}
                      ? told
                      : now + std::chrono::microseconds(fSink->LatencyUsecs()) - blockDuration) +
                     fOffset);
        fLastEnd = heardAt + blockDuration;
        if (!WaitToHear(heardAt, blockDuration)) {
            continue;
        }
        HearLive(*info, position, frames, std::exchange(first, false));
        position += frames;
    }
    fConsumer.FeederSleeps(Clock::time_point::max(), Clock::duration::zero());
    return true;
}

// The source goes on at `rate` (a live one whose server restarted): a new
// description of it, and the sink opened at that rate; false when it cannot be.
bool Player::GoOnAtRate(int rate, const SourceInfo** info,
                        std::chrono::nanoseconds* blockDuration) {
    SourceInfo changed = **info;
    changed.rate = rate;
    *info = &fInfo.emplace_back(std::move(changed));
    *blockDuration = std::chrono::nanoseconds(block_duration_ns(rate));
    return OpenSink(rate);
}

// Sleeps until `at`; false when a request or the stop comes first.
bool Player::WaitToHear(Clock::time_point at, Clock::duration period) {
    if (Clock::now() < at) {
        fConsumer.FeederSleeps(at, period);
    }
    while (!Stopping() && !RequestsPending()) {
        if (Clock::now() >= at) {
            return true;
        }
        fWriterWake.WaitUntil(at);
    }
    return false;
}

// The live block in fLiveSamples, `frames` of it the input's, is heard now,
// as the feeder hears a block.
void Player::HearLive(const SourceInfo& info, int64_t position, int frames, bool first) {
    fPosition.store(position + frames, std::memory_order_relaxed);
    fCurrentSource.store(&info, std::memory_order_release);
    fHeard.fetch_add(1, std::memory_order_relaxed);
    if (first) {
        fConsumer.SourceStarted(info);
    }
    fConsumer.BlockHeard(HeardBlock{fLiveSamples, info, position / kBlockFrames, position});
}

// Writes blocks [first, end) to the sink, works out when each will be heard
// and publishes them. Nothing is published unless all were written.
Player::Written Player::Deliver(int64_t first, int64_t end,
                                std::chrono::nanoseconds blockDuration) {
    if (first == end) {
        return Written::All;
    }
    const Written written = WriteSlots(first, end);
    if (written != Written::All) {
        return written;
    }
    // The latency reaches to the end of what was written: each block starts
    // as long before that as the frames written from its start on last.
    const Clock::time_point now = Clock::now();
    const auto latency = std::chrono::microseconds(fSink->LatencyUsecs());
    const uint64_t generation = fGeneration.load(std::memory_order_relaxed);
    auto played = [&](const Slot& slot) { return blockDuration * slot.frames / kBlockFrames; };
    Clock::time_point start = now + latency + fOffset;
    for (int64_t s = end - 1; s >= first; --s) {
        Slot& slot = SlotFor(s);
        start -= played(slot);
        slot.heardAt = std::max(now, start);
        slot.generation = generation;
    }
    fLastEnd = SlotFor(end - 1).heardAt + played(SlotFor(end - 1));
    Publish(end);
    return Written::All;
}

// Waits until the slots for blocks [first, end) are free. False once
// stopping, or when a request is waiting.
bool Player::MakeRoom(int64_t first, int64_t end) {
    for (int64_t sequence = first; sequence < end; ++sequence) {
        if (!FreeSlotOf(sequence - int64_t(fRing.size()))) {
            return false;
        }
    }
    return !Stopping();
}

// Waits until the feeder will never read block `previous` again: it has
// heard it, or the block is stale and dropped.
bool Player::FreeSlotOf(int64_t previous) {
    if (previous < 0) {
        return true;
    }
    while (!Stopping() && !RequestsPending()) {
        int64_t taken = fTaken.load(std::memory_order_seq_cst);
        if (previous < taken) {
            // Taken, by the feeder or dropped: free unless it is being heard.
            if (fHearing.load(std::memory_order_seq_cst) != previous) {
                return true;
            }
            WaitForFeeder(Clock::time_point::max());
            continue;
        }
        // Written by this thread, and not read by the feeder unless it takes it.
        const Clock::time_point staleAt = SlotFor(previous).heardAt + kStaleAfter;
        if (Clock::now() < staleAt) {
            WaitForFeeder(staleAt);
            continue;
        }
        // The feeder fell behind: drop this block and every older one left.
        if (fTaken.compare_exchange_strong(taken, previous + 1, std::memory_order_seq_cst)) {
            fDropped.fetch_add(previous + 1 - taken, std::memory_order_relaxed);
            return true;
        }
    }
    return false;
}

// Sleeps until the feeder finishes a block, or `until`, a request or the stop.
void Player::WaitForFeeder(Clock::time_point until) {
    fWriterWaiting.store(true, std::memory_order_seq_cst);
    if (!Stopping()) {
        fWriterWake.WaitUntil(until);
    }
    fWriterWaiting.store(false, std::memory_order_relaxed);
}

// Writes blocks [first, end) in one go, or two where they wrap around the
// ring: of each block its own frames, the padding of a short one left out
// (it ends a run, being the last of its source).
Player::Written Player::WriteSlots(int64_t first, int64_t end) {
    while (first < end) {
        const size_t slot = IndexOf(first);
        const int64_t room = std::min<int64_t>(end - first, int64_t(fRing.size() - slot));
        int64_t run = 0;
        int64_t frames = 0;
        while (run < room) {
            const int own = fRing[slot + size_t(run)].frames;
            frames += own;
            ++run;
            if (own < kBlockFrames) {
                break;
            }
        }
        static_assert(sizeof(Block) == kBlockSamples * sizeof(int16_t), "blocks lie end to end");
        const Written written = WriteFrames(fSamples[slot].data(), frames);
        if (written != Written::All) {
            return written;
        }
        first += run;
    }
    return Written::All;
}

void Player::Publish(int64_t end) {
    fPublished.store(end, std::memory_order_seq_cst);
    if (fFeederIdle.load(std::memory_order_seq_cst)) {
        fFeederWake.Signal();
    }
}

void Player::FallBackToClock(const std::string& reason) {
    fConsole.Message(reason + "; playing silently, paced by the clock");
    auto clock = std::make_unique<ClockSink>();
    std::lock_guard lock(fCurrentLock);
    // Keep an interrupt that came while the old sink was current.
    if (Stopping()) {
        clock->Interrupt();
    }
    fSink = std::move(clock);
    fSinkIsClock = true;
    fSinkRate = 0;
}

bool Player::OpenSink(int rate) {
    if (rate == fSinkRate) {
        return true;
    }
    std::string error;
    if (!fSink->Open(rate, &error)) {
        if (fSinkIsClock || Stopping()) {
            return false;
        }
        FallBackToClock(error);
        fSink->Open(rate, &error);
    }
    fSinkRate = rate;
    return true;
}

// All of the frames, as many writes as that takes, unless a request comes
// first; a sink that fails is replaced by the clock, which takes them all.
Player::Written Player::WriteFrames(const int16_t* samples, int64_t frames) {
    while (frames > 0) {
        if (RequestsPending()) {
            return Written::Requested;
        }
        std::string error;
        const int64_t taken = fSink->WriteSome(samples, frames, &error);
        if (taken >= 0) {
            samples += taken * kBlockChannels;
            frames -= taken;
            continue;
        }
        if (fSinkIsClock || Stopping()) {
            return Written::Failed;  // a clock sink fails only when interrupted
        }
        // The sound server went away (restarted, crashed): the requests'
        // path throws away what it lost and waits for it (FollowRequests).
        if (!fSinkLost) {
            fConsole.Notice("the sound server went away: waiting for it");
            fSinkLost = true;
        }
        fPauseDone = false;
        return Written::Requested;
    }
    return Written::All;
}

// Once every kServerRetry while the sound server is away: the sink is opened
// again, which connects again.
void Player::ReopenLostSink() {
    std::string error;
    if (fSink->Open(fSinkRate, &error)) {
        fSinkLost = false;
        fConsole.Notice("the sound server is back: playing again");
    }
}

// ---- the feeder thread ----

void Player::FeederLoop() {
    size_t current = fSources.size();  // the index of the source being heard; none yet
    while (true) {
        const int64_t sequence = TakeNext();
        if (sequence < 0) {
            return;
        }
        const uint64_t generation = SlotFor(sequence).generation;
        const SourceInfo* heardSource = SlotFor(sequence).source;
        const Clock::duration period =
            heardSource && heardSource->rate > 0
                ? std::chrono::duration_cast<Clock::duration>(
                      std::chrono::duration<double>(double(kBlockFrames) / heardSource->rate))
                : Clock::duration::zero();
        if (!SleepUntil(SlotFor(sequence).heardAt, period, generation)) {
            if (Stopping()) {
                return;
            }
            FinishedWith();  // thrown away while it waited
            continue;
        }
        // Copied out, so that however long the consumer takes, the writer
        // never waits for this slot.
        const Slot slot = SlotFor(sequence);
        fHeardSamples = SamplesFor(sequence);
        if (slot.end) {
            FinishedWith();
            fStop.Request(StopReason::EndOfInput);
            return;
        }
        // By index: a source whose rate changed goes on as the same source.
        const bool newSource = slot.source->index != current;
        current = slot.source->index;
        // Shown as heard before the block is let go, so that a writer
        // throwing the rest away sees what was heard last.
        fPosition.store(slot.positionFrames + slot.frames, std::memory_order_relaxed);
        fCurrentSource.store(slot.source, std::memory_order_release);
        fHeard.fetch_add(1, std::memory_order_relaxed);
        FinishedWith();
        if (newSource) {
            fConsumer.SourceStarted(*slot.source);
        }
        fConsumer.BlockHeard(
            HeardBlock{fHeardSamples, *slot.source, slot.blockIndex, slot.positionFrames});
    }
}

// The slot of the block taken may be written again.
void Player::FinishedWith() {
    fHearing.store(-1, std::memory_order_seq_cst);
    if (fWriterWaiting.load(std::memory_order_seq_cst)) {
        fWriterWake.Signal();
    }
}

// Claims the next published block: it is marked as being heard first, so
// that the writer, which may drop it meanwhile, never sees it taken and free.
int64_t Player::TakeNext() {
    while (!Stopping()) {
        int64_t taken = fTaken.load(std::memory_order_seq_cst);
        if (taken < fPublished.load(std::memory_order_acquire)) {
            fHearing.store(taken, std::memory_order_seq_cst);
            if (fTaken.compare_exchange_strong(taken, taken + 1, std::memory_order_seq_cst)) {
                return taken;
            }
            FinishedWith();  // the writer dropped it first
            continue;
        }
        fFeederIdle.store(true, std::memory_order_seq_cst);
        if (fTaken.load(std::memory_order_seq_cst) >= fPublished.load(std::memory_order_seq_cst) &&
            !Stopping()) {
            // Withdrawn only what this thread announced: a live source's
            // blocks are heard, and announced, on the writer meanwhile.
            if (std::exchange(fFeederAnnounced, false)) {
                fConsumer.FeederSleeps(Clock::time_point::max(), Clock::duration::zero());
            }
            fFeederWake.WaitUntil(Clock::time_point::max());
        }
        fFeederIdle.store(false, std::memory_order_relaxed);
    }
    return -1;
}

// True at the block's time; false once stopping or once the block is thrown
// away (its generation is gone).
bool Player::SleepUntil(Clock::time_point at, Clock::duration period, uint64_t generation) {
    if (!Stopping() && Current(generation) && Clock::now() < at) {
        fConsumer.FeederSleeps(at, period);
        fFeederAnnounced = true;
    }
    while (!Stopping() && Current(generation)) {
        if (Clock::now() >= at) {
            return true;
        }
        fFeederWake.WaitUntil(at);
    }
    return false;
}

}  // namespace vuplay
