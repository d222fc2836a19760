// The writer and feeder threads with small sources, a clock sink at a high
// rate (a block a millisecond) and a consumer that records what it is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/Player.h"
#include "host/audio/ClockSink.h"

namespace vuplay {
namespace {

using namespace std::chrono_literals;
constexpr int kFastRate = 1024000;

// `blocks` blocks whose every sample is the block's number; the last one
// `lastFrames` long.
class CountingSource : public AudioSource {
public:
    CountingSource(int blocks, int lastFrames, int rate = kFastRate,
                   std::atomic<int>* read = nullptr)
        : fBlocks(blocks), fLast(lastFrames), fRate(rate), fRead(read) {}
    int ReadBlock(Block& block) override {
        if (fBlocks < 0 ? false : fNext >= fBlocks) {
            return 0;
        }
        block.fill(int16_t(fNext));
        ++fNext;
        if (fRead) {
            fRead->store(fNext);
        }
        return fNext == fBlocks ? fLast : kBlockFrames;
    }
    int SampleRate() const override { return fRate; }
    int64_t TotalFrames() const override {
        return fBlocks < 0 ? -1 : int64_t(fBlocks - 1) * kBlockFrames + fLast;
    }
    std::string Name() const override { return "counting"; }

private:
    int fBlocks;  // negative: endless
    int fLast;
    int fRate;
    std::atomic<int>* fRead;  // blocks read so far, for the test to watch
    int fNext = 0;
};

struct Seen {
    size_t source;
    int64_t blockIndex;
    int64_t position;
    int16_t firstSample;
    bool uniform;  // every sample equals the first: the block is not torn
    std::chrono::steady_clock::time_point at;
};

class RecordingConsumer : public BlockConsumer {
public:
    void SourceStarted(const SourceInfo& source) override {
        std::lock_guard lock(fLock);
        fStarted.push_back(source.index);
    }
    void BlockHeard(const HeardBlock& block) override {
        const bool uniform = std::all_of(block.samples.begin(), block.samples.end(),
                                         [&](int16_t s) { return s == block.samples[0]; });
        {
            std::lock_guard lock(fLock);
            fBlocks.push_back({block.source.index, block.blockIndex, block.positionFrames,
                               block.samples[0], uniform, std::chrono::steady_clock::now()});
        }
        if (fOnBlock) {
            fOnBlock(block.blockIndex);
        }
    }
    // Runs on the feeder thread after each block is recorded.
    std::function<void(int64_t)> fOnBlock;
    std::vector<size_t> Started() {
        std::lock_guard lock(fLock);
        return fStarted;
    }
    std::vector<Seen> Blocks() {
        std::lock_guard lock(fLock);
        return fBlocks;
    }

private:
    std::mutex fLock;
    std::vector<size_t> fStarted;
    std::vector<Seen> fBlocks;
};

class FailingSink : public AudioSink {
public:
    bool Open(int, std::string* error) override {
        *error = "no sound server here";
        return false;
    }
    int64_t WriteSome(const int16_t*, int64_t, std::string*) override { return -1; }
    int64_t LatencyUsecs() override { return 0; }
};

SourceEntry counting(int blocks, int lastFrames) {
    return {[=](std::string*) { return std::make_unique<CountingSource>(blocks, lastFrames); },
            "counting"};
}

SourceEntry unopenable() {
    return {[](std::string* error) -> std::unique_ptr<AudioSource> {
                *error = "broken.wav: cannot read as audio";
                return nullptr;
            },
            "broken.wav"};
}

TEST(Player, HandsOnEveryBlockOfEverySourceInOrderThenEndsTheInput) {
    std::vector<SourceEntry> sources;
    sources.push_back(counting(5, 100));
    sources.push_back(unopenable());
    sources.push_back(counting(3, kBlockFrames));
    RecordingConsumer consumer;
    StopSignal stop;
    Console console;
    Player player(std::move(sources), std::make_unique<ClockSink>(), consumer, stop, console);
    player.Start();
    ASSERT_EQ(stop.Wait(10s), StopReason::EndOfInput);
    player.Stop();

    EXPECT_EQ(consumer.Started(), (std::vector<size_t>{0, 2}));
    const std::vector<Seen> blocks = consumer.Blocks();
    ASSERT_EQ(blocks.size(), 8u);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const size_t source = i < 5 ? 0 : 2;
        const int64_t index = i < 5 ? int64_t(i) : int64_t(i - 5);
        EXPECT_EQ(blocks[i].source, source) << i;
        EXPECT_EQ(blocks[i].blockIndex, index) << i;
        EXPECT_EQ(blocks[i].position, index * kBlockFrames) << i;
        EXPECT_EQ(blocks[i].firstSample, index) << i;
    }
    EXPECT_EQ(player.BlocksHeard(), 8);
    EXPECT_EQ(player.BlocksDropped(), 0);
    EXPECT_EQ(player.SourcesFailed(), 1);
}

// Counts the frames it is handed.
class CountingSink : public ClockSink {
public:
    int64_t WriteSome(const int16_t* samples, int64_t frames, std::string* error) override {
        const int64_t taken = ClockSink::WriteSome(samples, frames, error);
        written.fetch_add(std::max<int64_t>(taken, 0));
        return taken;
    }
    std::atomic<int64_t> written{0};
};

TEST(Player, AFilesLastBlockIsPlayedForItsOwnFramesWhileTheConsumerGetsItWhole) {
    // One block of 16 frames at 1024 Hz: 16 ms of sound, where the padded
    // block would play for a second.
    std::vector<SourceEntry> sources;
    sources.push_back(
        {[](std::string*) { return std::make_unique<CountingSource>(1, 16, 1024); }, "short"});
    RecordingConsumer consumer;
    StopSignal stop;
    Console console;
    auto sink = std::make_unique<CountingSink>();
    CountingSink* counted = sink.get();
    Player player(std::move(sources), std::move(sink), consumer, stop, console);
    const auto started = std::chrono::steady_clock::now();
    player.Start();
    ASSERT_EQ(stop.Wait(10s), StopReason::EndOfInput);
    const auto ended = std::chrono::steady_clock::now();
    EXPECT_EQ(counted->written.load(), 16);
    player.Stop();
    ASSERT_EQ(consumer.Blocks().size(), 1u);
    EXPECT_TRUE(consumer.Blocks()[0].uniform) << "the whole block, as the source filled it";
    EXPECT_LT(ended - started, 500ms) << "ended when its 16 frames were heard";
}

TEST(Player, ASinkThatCannotOpenIsReplacedByTheClock) {
    std::vector<SourceEntry> sources;
    sources.push_back(counting(4, kBlockFrames));
    RecordingConsumer consumer;
    StopSignal stop;
    Console console;
    Player player(std::move(sources), std::make_unique<FailingSink>(), consumer, stop, console);
    testing::internal::CaptureStderr();
    player.Start();
    const auto reason = stop.Wait(10s);
    player.Stop();
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(reason, StopReason::EndOfInput);
    EXPECT_EQ(consumer.Blocks().size(), 4u);
    EXPECT_NE(said.find("no sound server here; playing silently, paced by the clock"),
              std::string::npos)
        << said;
}

TEST(Player, StopEndsAnEndlessSourceAndNothingIsHeardAfterIt) {
    std::vector<SourceEntry> sources;
    sources.push_back(
        {[](std::string*) { return std::make_unique<CountingSource>(-1, 0, 44100); }, ""});
    RecordingConsumer consumer;
    StopSignal stop;
    Console console;
    Player player(std::move(sources), std::make_unique<ClockSink>(), consumer, stop, console);
    player.Start();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (consumer.Blocks().size() < 3 && std::chrono::steady_clock::now() < deadline) {
        stop.Wait(5ms);
    }
    ASSERT_GE(consumer.Blocks().size(), 3u);
    player.Stop();
    const size_t heard = consumer.Blocks().size();
    EXPECT_FALSE(stop.Wait(50ms).has_value()) << "a stop is not the end of the input";
    EXPECT_EQ(consumer.Blocks().size(), heard);
    EXPECT_TRUE(player.Now().started);
    EXPECT_EQ(player.Now().totalFrames, -1);
}

// Voluntary context switches of this process's thread named `name`: how
// often it went to sleep. -1 when there is no such thread.
int64_t sleeps_of_thread(const std::string& name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string found;
        std::getline(comm, found);
        if (found != name) {
            continue;
        }
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                return std::stoll(line.substr(line.find(':') + 1));
            }
        }
    }
    return -1;
}

TEST(Player, EachBlockIsHeardNoEarlierThanItsTimeAndTheFeederWakesOnceABlock) {
    constexpr int kBlocks = 300;  // a block a millisecond
    std::vector<SourceEntry> sources;
    sources.push_back(counting(kBlocks, kBlockFrames));
    RecordingConsumer consumer;
    int64_t feederSleeps = -1;
    int64_t writerSleeps = -1;
    consumer.fOnBlock = [&](int64_t index) {
        if (index == kBlocks / 2) {  // the writer is still at work
            writerSleeps = sleeps_of_thread("vuplay-writer");
        }
        if (index == kBlocks - 1) {
            feederSleeps = sleeps_of_thread("vuplay-feeder");
        }
    };
    StopSignal stop;
    Console console;
    Player player(std::move(sources), std::make_unique<ClockSink>(), consumer, stop, console);
    const auto started = std::chrono::steady_clock::now();
    player.Start();
    ASSERT_EQ(stop.Wait(10s), StopReason::EndOfInput);
    player.Stop();

    const std::vector<Seen> blocks = consumer.Blocks();
    ASSERT_EQ(blocks.size(), size_t(kBlocks));
    const auto blockDuration = std::chrono::nanoseconds(block_duration_ns(kFastRate));
    for (int i = 0; i < kBlocks; ++i) {
        ASSERT_GE(blocks[size_t(i)].at, started + i * blockDuration) << "block " << i;
    }
    // One sleep a block for the feeder (the old queue woke it twice); the
    // writer sleeps once for several blocks. Room is left for a busy machine.
    ASSERT_GE(feederSleeps, 0);
    ASSERT_GE(writerSleeps, 0);
    EXPECT_LE(feederSleeps, kBlocks + kBlocks / 4 + 10);
    EXPECT_LE(writerSleeps, kBlocks / 2 / 4 + 10);
}

TEST(Player, AStalledConsumerNeverHoldsUpTheWriterAndHearsWhatIsLeftInOrder) {
    std::atomic<int> read{0};
    std::vector<SourceEntry> sources;
    sources.push_back(
        {[&](std::string*) { return std::make_unique<CountingSource>(-1, 0, kFastRate, &read); },
         ""});
    RecordingConsumer consumer;
    // At block 5 the consumer stalls until the writer has gone a whole ring
    // and more past it, which it can only do by dropping what it left behind.
    const int wanted = 5 + int(Player::kRingBlocks) + 100;
    std::atomic<bool> writerWentOn{false};
    consumer.fOnBlock = [&](int64_t index) {
        if (index != 5) {
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (read.load() < wanted && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        writerWentOn.store(read.load() >= wanted);
    };
    StopSignal stop;
    Console console;
    Player player(std::move(sources), std::make_unique<ClockSink>(), consumer, stop, console);
    player.Start();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (consumer.Blocks().size() < 40 && std::chrono::steady_clock::now() < deadline) {
        stop.Wait(5ms);
    }
    player.Stop();

    EXPECT_TRUE(writerWentOn.load());
    EXPECT_GT(player.BlocksDropped(), 0);
    const std::vector<Seen> blocks = consumer.Blocks();
    ASSERT_GE(blocks.size(), 40u);
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_TRUE(blocks[i].uniform) << "block " << blocks[i].blockIndex << " was overwritten";
        EXPECT_EQ(blocks[i].firstSample, int16_t(blocks[i].blockIndex));
        if (i > 0) {
            EXPECT_GT(blocks[i].blockIndex, blocks[i - 1].blockIndex) << "in order, never twice";
        }
    }
}

// A live input that has a block every millisecond: ReadBlock sleeps to the
// block's time, as the JACK input does, and says beforehand when that is.
// Each block is heard 3 ms after it came, as a monitor's are later.
constexpr auto kHeardAfterItCame = 3ms;
class TimedLiveSource : public AudioSource {
public:
    TimedLiveSource(int blocks, std::thread::id* reader,
                    std::chrono::steady_clock::time_point start)
        : fBlocks(blocks), fReader(reader), fStart(start) {}
    int ReadBlock(Block& block) override {
        if (fNext >= fBlocks) {
            return 0;
        }
        std::this_thread::sleep_until(NextBlockDue());
        *fReader = std::this_thread::get_id();
        block.fill(int16_t(fNext++));
        return kBlockFrames;
    }
    std::chrono::steady_clock::time_point NextBlockDue() const override {
        return fNext < fBlocks ? fStart + (fNext + 1) * 1ms
                               : std::chrono::steady_clock::time_point::max();
    }
    std::chrono::steady_clock::time_point LastBlockHeardAt() const override {
        return fStart + fNext * 1ms + kHeardAfterItCame;
    }
    int SampleRate() const override { return kFastRate; }
    std::string Name() const override { return "live"; }
    bool Live() const override { return true; }

private:
    int fBlocks;
    std::thread::id* fReader;  // written before each block is handed on
    std::chrono::steady_clock::time_point fStart;
    int fNext = 0;
};

TEST(Player, ALiveBlockIsHeardAtItsTimeOnTheThreadThatReadItAndTheFeederStaysAsleep) {
    constexpr int kBlocks = 200;
    std::thread::id reader;
    const auto start = std::chrono::steady_clock::now();
    std::vector<SourceEntry> sources;
    sources.push_back(
        {[&](std::string*) { return std::make_unique<TimedLiveSource>(kBlocks, &reader, start); },
         ""});
    struct : RecordingConsumer {
        std::set<std::thread::id> threads;
        int announced = 0;  // wake-ups told of ahead, for a pulse to ride on
        void BlockHeard(const HeardBlock& block) override {
            threads.insert(std::this_thread::get_id());
            RecordingConsumer::BlockHeard(block);
        }
        void FeederSleeps(std::chrono::steady_clock::time_point until,
                          std::chrono::steady_clock::duration period) override {
            announced +=
                until != std::chrono::steady_clock::time_point::max() && period > period.zero();
        }
    } consumer;
    int64_t feederSleeps = -1;
    consumer.fOnBlock = [&](int64_t index) {
        if (index == kBlocks - 1) {
            feederSleeps = sleeps_of_thread("vuplay-feeder");
        }
    };
    StopSignal stop;
    Console console;
    Player player(std::move(sources), std::make_unique<UnpacedSink>(), consumer, stop, console);
    player.Start();
    ASSERT_EQ(stop.Wait(10s), StopReason::EndOfInput);
    player.Stop();

    const std::vector<Seen> blocks = consumer.Blocks();
    ASSERT_EQ(blocks.size(), size_t(kBlocks));
    for (int i = 0; i < kBlocks; ++i) {
        EXPECT_EQ(blocks[size_t(i)].firstSample, i);
        EXPECT_EQ(blocks[size_t(i)].position, int64_t(i) * kBlockFrames);
        EXPECT_GE(blocks[size_t(i)].at, start + (i + 1) * 1ms + kHeardAfterItCame) << i;
    }
    EXPECT_EQ(consumer.Started(), std::vector<size_t>{0});
    ASSERT_EQ(consumer.threads.size(), 1u);
    EXPECT_EQ(*consumer.threads.begin(), reader);
    // The feeder waits once at the start and once for the end; a few more
    // on a busy machine, never one a block.
    EXPECT_GE(feederSleeps, 0);
    EXPECT_LE(feederSleeps, 10);
    // Before each read, and before each wait for a block's time (unless a
    // busy machine made the reader late for it).
    EXPECT_GE(consumer.announced, kBlocks);
    EXPECT_LE(consumer.announced, 2 * kBlocks);
}

}  // namespace
}  // namespace vuplay
