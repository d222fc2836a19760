#include "host/Player.h"

#include <algorithm>
#include <cmath>

#include "host/audio/ClockSink.h"

namespace vuplay {

Player::Player(std::vector<SourceEntry> sources, std::unique_ptr<AudioSink> sink,
               BlockConsumer& consumer, StopSignal& stop, Console& console)
    : fSources(std::move(sources)),
      fConsumer(consumer),
      fStop(stop),
      fConsole(console),
      fSink(std::move(sink)) {
    if (!fSink) {
        fSink = std::make_unique<ClockSink>();
    }
    fSinkIsClock = dynamic_cast<ClockSink*>(fSink.get()) != nullptr;
}

Player::~Player() {
    Stop();
}

void Player::Start() {
    fWriter = std::thread([this] { WriterLoop(); });
    fFeeder = std::thread([this] { FeederLoop(); });
}

void Player::Stop() {
    {
        std::lock_guard lock(fLock);
        fStopping = true;
    }
    fQueueChanged.notify_all();
    {
        std::lock_guard lock(fSinkLock);
        fSink->Interrupt();
    }
    if (fWriter.joinable()) {
        fWriter.join();
    }
    if (fFeeder.joinable()) {
        fFeeder.join();
    }
}

bool Player::Stopping() const {
    std::lock_guard lock(fLock);
    return fStopping;
}

NowPlaying Player::Now() const {
    std::lock_guard lock(fLock);
    return fNow;
}

int64_t Player::BlocksHeard() const {
    std::lock_guard lock(fLock);
    return fHeard;
}

int64_t Player::BlocksDropped() const {
    std::lock_guard lock(fLock);
    return fDropped;
}

int Player::SourcesFailed() const {
    std::lock_guard lock(fLock);
    return fFailed;
}

void Player::TogglePause() {
    {
        std::lock_guard lock(fLock);
        fPaused = !fPaused;
        fNow.paused = fPaused;
    }
    fQueueChanged.notify_all();
}

void Player::SeekBy(double seconds) {
    {
        std::lock_guard lock(fLock);
        fSeekSeconds += seconds;
    }
    fQueueChanged.notify_all();
}

void Player::Next() {
    {
        std::lock_guard lock(fLock);
        fSkip = true;
    }
    fQueueChanged.notify_all();
}

void Player::DropUnheardLocked() {
    fQueue.clear();
    ++fGeneration;
    fLastEnd = BlockPacer::Clock::now();
    fQueueChanged.notify_all();
}

void Player::MovedLocked(const SourceInfo& info, int64_t position) {
    fHeardSource = info.index;
    fNow.started = true;
    fNow.name = info.name;
    fNow.totalFrames = info.totalFrames;
    fNow.rate = info.rate;
    fNow.positionFrames = position;
}

bool Player::FollowRequests(AudioSource& source, const SourceInfo& info, int64_t& position) {
    std::unique_lock lock(fLock);
    while (!fStopping) {
        if (source.Live()) {
            fSkip = false;  // nothing to seek in, nothing to go to
            fSeekSeconds = 0;
        }
        if (fSkip) {
            fSkip = false;
            DropUnheardLocked();
            lock.unlock();
            fSink->Flush();
            return false;
        }
        const bool pausing = fPaused && !fPauseDone;
        if (!fPaused) {
            fPauseDone = false;
        }
        if (source.CanSeek() && (fSeekSeconds != 0 || pausing)) {
            // From what is heard (the start, before this source is heard at
            // all): the blocks after it are thrown away.
            const int64_t heard = fHeardSource == info.index ? fNow.positionFrames : 0;
            const int64_t end = info.totalFrames >= 0 ? info.totalFrames : int64_t(1) << 62;
            const double target = double(heard) + std::round(fSeekSeconds * info.rate);
            const int64_t frame = int64_t(std::clamp(target, 0.0, double(end)));
            fSeekSeconds = 0;
            DropUnheardLocked();
            lock.unlock();
            fSink->Flush();
            const bool moved = source.Seek(frame);
            lock.lock();
            if (moved) {
                position = frame;
                MovedLocked(info, frame);
            }
        } else if (pausing && source.Live()) {
            DropUnheardLocked();
        }
        fSeekSeconds = 0;
        fPauseDone = fPaused;
        if (!fPaused) {
            return true;
        }
        if (source.Live()) {
            // Real time goes on: keep reading, so the input does not pile up.
            lock.unlock();
            Block discard;
            if (source.ReadBlock(discard) == 0) {
                return false;
            }
            lock.lock();
        } else {
            fQueueChanged.wait(lock,
                               [&] { return fStopping || !fPaused || fSkip || fSeekSeconds != 0; });
        }
    }
    return false;
}

void Player::FallBackToClock(const std::string& reason) {
    fConsole.Message(reason + "; playing silently, paced by the clock");
    auto clock = std::make_unique<ClockSink>();
    std::lock_guard lock(fSinkLock);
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
        if (fSinkIsClock) {
            return false;
        }
        FallBackToClock(error);
        fSink->Open(rate, &error);
    }
    fSinkRate = rate;
    return true;
}

bool Player::WriteBlock(const Block& block) {
    std::string error;
    if (fSink->Write(block, &error)) {
        return true;
    }
    if (fSinkIsClock || Stopping()) {
        return false;  // a clock sink fails only when interrupted
    }
    FallBackToClock(error);
    const int rate = fSinkRate;
    fSink->Open(rate, &error);
    fSinkRate = rate;
    return fSink->Write(block, &error);
}

void Player::Push(std::unique_ptr<Queued> item) {
    {
        std::lock_guard lock(fLock);
        item->generation = fGeneration;
        if (fQueue.size() >= kQueueCapacity) {
            fQueue.pop_front();
            ++fDropped;
        }
        fQueue.push_back(std::move(item));
    }
    fQueueChanged.notify_all();
}

void Player::WriterLoop() {
    using Clock = BlockPacer::Clock;
    fLastEnd = Clock::now();
    for (size_t i = 0; i < fSources.size() && !Stopping(); ++i) {
        std::string error;
        std::unique_ptr<AudioSource> source = fSources[i].open(&error);
        if (!source) {
            fConsole.Message(error);
            std::lock_guard lock(fLock);
            ++fFailed;
            continue;
        }
        auto info = std::make_shared<SourceInfo>();
        info->index = i;
        info->name = source->Name();
        info->path = fSources[i].path;
        info->totalFrames = source->TotalFrames();
        info->rate = source->SampleRate();
        if (!OpenSink(info->rate)) {
            break;
        }
        auto blockDuration = std::chrono::nanoseconds(block_duration_ns(info->rate));
        int64_t position = 0;
        while (!Stopping()) {
            if (!FollowRequests(*source, *info, position)) {
                break;
            }
            auto item = std::make_unique<Queued>();
            const int frames = source->ReadBlock(item->samples);
            if (frames == 0) {
                break;
            }
            // A live source may go on at another rate (a JACK server restarted).
            if (source->SampleRate() != info->rate) {
                auto changed = std::make_shared<SourceInfo>(*info);
                changed->rate = source->SampleRate();
                info = std::move(changed);
                if (!OpenSink(info->rate)) {
                    break;
                }
                blockDuration = std::chrono::nanoseconds(block_duration_ns(info->rate));
            }
            if (!WriteBlock(item->samples)) {
                break;
            }
            // The latency reaches to the end of what was written: this
            // block starts one block earlier.
            const Clock::time_point now = Clock::now();
            const auto latency = std::chrono::microseconds(fSink->LatencyUsecs());
            item->heardAt = std::max(now, now + latency - blockDuration);
            item->source = info;
            item->blockIndex = position / kBlockFrames;
            item->positionFrames = position;
            fLastEnd = item->heardAt + blockDuration;
            position += frames;
            Push(std::move(item));
        }
        if (!source->Problem().empty()) {
            fConsole.Message(source->Problem());
        }
    }
    if (Stopping()) {
        fSink->Flush();
        return;
    }
    auto end = std::make_unique<Queued>();
    end->end = true;
    end->heardAt = fLastEnd;
    Push(std::move(end));
    fSink->Drain();
}

void Player::FeederLoop() {
    // By index: a finished source's info may be freed and its address reused.
    std::shared_ptr<const SourceInfo> current;
    std::unique_lock lock(fLock);
    while (true) {
        fQueueChanged.wait(lock, [this] { return fStopping || !fQueue.empty(); });
        if (fStopping) {
            return;
        }
        std::unique_ptr<Queued> item = std::move(fQueue.front());
        fQueue.pop_front();
        const auto thrownAway = [&] { return fStopping || item->generation != fGeneration; };
        if (fQueueChanged.wait_until(lock, item->heardAt, thrownAway)) {
            if (fStopping) {
                return;
            }
            continue;
        }
        if (item->end) {
            lock.unlock();
            fStop.Request(StopReason::EndOfInput);
            return;
        }
        const bool newSource = !current || item->source->index != current->index;
        current = item->source;
        MovedLocked(*current, item->positionFrames + kBlockFrames);
        ++fHeard;
        // The consumer runs without the lock: the writer must never wait on it.
        lock.unlock();
        if (newSource) {
            fConsumer.SourceStarted(*current);
        }
        fConsumer.BlockHeard(
            HeardBlock{item->samples, *current, item->blockIndex, item->positionFrames});
        lock.lock();
    }
}

}  // namespace vuplay
