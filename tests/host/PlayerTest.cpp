// The writer and feeder threads with small sources, a clock sink at a high
// rate (a block a millisecond) and a consumer that records what it is given.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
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
    CountingSource(int blocks, int lastFrames, int rate = kFastRate)
        : fBlocks(blocks), fLast(lastFrames), fRate(rate) {}
    int ReadBlock(Block& block) override {
        if (fBlocks < 0 ? false : fNext >= fBlocks) {
            return 0;
        }
        block.fill(int16_t(fNext));
        ++fNext;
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
    int fNext = 0;
};

struct Seen {
    size_t source;
    int64_t blockIndex;
    int64_t position;
    int16_t firstSample;
};

class RecordingConsumer : public BlockConsumer {
public:
    void SourceStarted(const SourceInfo& source) override {
        std::lock_guard lock(fLock);
        fStarted.push_back(source.index);
    }
    void BlockHeard(const HeardBlock& block) override {
        std::lock_guard lock(fLock);
        fBlocks.push_back(
            {block.source.index, block.blockIndex, block.positionFrames, block.samples[0]});
    }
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
    bool Write(const Block&, std::string*) override { return false; }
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

}  // namespace
}  // namespace vuplay
