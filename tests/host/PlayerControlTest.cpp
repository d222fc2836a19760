// Pausing, seeking and skipping: the keys typed in the terminal, as bytes,
// and what the player does with the requests, on a clock sink at a high rate
// (a block a millisecond) and a source whose samples tell where they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/Player.h"
#include "host/TerminalKeys.h"
#include "host/audio/ClockSink.h"

namespace vuplay {
namespace {

using namespace std::chrono_literals;

TEST(KeyDecoder, TurnsWhatATerminalSendsIntoKeys) {
    const std::optional<Key> none;
    struct Case {
        const char* bytes;
        std::vector<std::optional<Key>> keys;  // one a byte
    };
    const Case cases[] = {
        {" ", {Key::TogglePause}},
        {"n", {Key::Next}},
        {"\r", {Key::Next}},
        {"\n", {Key::Next}},
        {"q", {Key::Quit}},
        {"\x1b[C", {none, none, Key::SeekForward}},
        {"\x1b[D", {none, none, Key::SeekBack}},
        {"\x1bOC", {none, none, Key::SeekForward}},                    // application cursor mode
        {"\x1b[1;5D", {none, none, none, none, none, Key::SeekBack}},  // with Ctrl
        {"\x1b[A", {none, none, none}},                                // up: no key of ours
        {"\x1b[3~q", {none, none, none, none, Key::Quit}},             // Delete, then q
        {"\x1bq", {none, Key::Quit}},                                  // Alt+q
        {"x[C", {none, none, none}},                                   // no escape, no arrow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        KeyDecoder decoder;
        std::vector<std::optional<Key>> keys;
        for (const char* b = c.bytes; *b; ++b) {
            keys.push_back(decoder.Feed(static_cast<unsigned char>(*b)));
        }
        EXPECT_EQ(keys, c.keys);
    }
}

constexpr int kFastRate = 1024000;  // a block a millisecond
constexpr int kBlocks = 20000;      // 20 seconds at that rate

// A seekable source of `blocks` blocks whose every sample is the number of
// the block it starts in.
class PlaceSource : public AudioSource {
public:
    explicit PlaceSource(int blocks = kBlocks, std::string name = "place")
        : fBlocks(blocks), fName(std::move(name)) {}
    int ReadBlock(Block& block) override {
        if (fFrame >= TotalFrames()) {
            return 0;
        }
        block.fill(int16_t(fFrame / kBlockFrames));
        fFrame += kBlockFrames;
        return kBlockFrames;
    }
    int SampleRate() const override { return kFastRate; }
    int64_t TotalFrames() const override { return int64_t(fBlocks) * kBlockFrames; }
    std::string Name() const override { return fName; }
    bool CanSeek() const override { return true; }
    bool Seek(int64_t frame) override {
        fFrame = frame;
        return true;
    }

private:
    int fBlocks;
    std::string fName;
    int64_t fFrame = 0;
};

struct Heard {
    size_t source;
    int64_t position;
    int16_t sample;
};

class Recorder : public BlockConsumer {
public:
    void SourceStarted(const SourceInfo&) override {}
    void BlockHeard(const HeardBlock& block) override {
        std::unique_lock lock(fLock);
        fHeard.push_back({block.source.index, block.positionFrames, block.samples[0]});
        // As a Render that takes its time would: the block stays the one
        // last heard for as long as the test needs.
        if (block.source.index == fHoldSource && block.blockIndex == fHoldBlock) {
            fHeld = true;
            fChanged.notify_all();
            fChanged.wait(lock, [&] { return fReleased; });
        }
    }
    std::vector<Heard> Blocks() {
        std::lock_guard lock(fLock);
        return fHeard;
    }
    // The feeder stops in that block of that source until Release().
    void HoldAt(size_t source, int64_t block) {
        std::lock_guard lock(fLock);
        fHoldSource = source;
        fHoldBlock = block;
    }
    bool WaitUntilHeld() {
        std::unique_lock lock(fLock);
        return fChanged.wait_for(lock, 10s, [&] { return fHeld; });
    }
    void Release() {
        std::lock_guard lock(fLock);
        fReleased = true;
        fChanged.notify_all();
    }

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<Heard> fHeard;
    size_t fHoldSource = SIZE_MAX;
    int64_t fHoldBlock = -1;
    bool fHeld = false;
    bool fReleased = false;
};

class PlayerControl : public ::testing::Test {
protected:
    void Play(int sources) { Play(std::vector<int>(size_t(sources), kBlocks)); }
    // Sources of these lengths in blocks, named by their index.
    void Play(const std::vector<int>& lengths) {
        std::vector<SourceEntry> entries;
        for (size_t i = 0; i < lengths.size(); ++i) {
            entries.push_back({[i, blocks = lengths[i], this](std::string*) {
                                   opened.fetch_add(1);
                                   return std::make_unique<PlaceSource>(blocks, std::to_string(i));
                               },
                               ""});
        }
        player.emplace(std::move(entries), std::make_unique<ClockSink>(), recorder, stop, console);
        player->Start();
    }
    // Waits until `done` holds, at most ten seconds.
    bool Eventually(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(1ms);  // polling the player's threads' progress
        }
        return true;
    }
    void TearDown() override {
        recorder.Release();
        if (player) {
            player->Stop();
        }
    }

    std::atomic<int> opened{0};  // sources opened by the writer
    Recorder recorder;
    StopSignal stop;
    Console console;
    std::optional<Player> player;
};

TEST_F(PlayerControl, APauseStopsTheBlocksAndTheSourceGoesOnFromWhatWasHeardOrWasSoughtTo) {
    Play(1);
    ASSERT_TRUE(Eventually([&] { return recorder.Blocks().size() >= 20; }));
    player->TogglePause();
    player->SeekBy(0.05);  // 50 blocks on
    // A seek shows in the position once the writer has made it: from the
    // end of the last block heard, after which nothing more is heard.
    ASSERT_TRUE(Eventually([&] {
        return player->Now().positionFrames ==
               recorder.Blocks().back().position + kBlockFrames + 50 * kBlockFrames;
    }));
    EXPECT_TRUE(player->Now().paused);
    const size_t heardWhilePaused = recorder.Blocks().size();
    const int64_t heard = recorder.Blocks().back().position + kBlockFrames;
    player->SeekBy(-0.02);  // 20 back: one more round trip through the paused writer
    ASSERT_TRUE(
        Eventually([&] { return player->Now().positionFrames == heard + 30 * kBlockFrames; }));
    EXPECT_EQ(recorder.Blocks().size(), heardWhilePaused) << "blocks were heard while paused";

    player->TogglePause();
    ASSERT_TRUE(Eventually([&] { return recorder.Blocks().size() > heardWhilePaused; }));
    const Heard next = recorder.Blocks()[heardWhilePaused];
    EXPECT_EQ(next.position, heard + 30 * kBlockFrames);
    EXPECT_EQ(next.sample, next.position / kBlockFrames);
    EXPECT_FALSE(player->Now().paused);
}

TEST_F(PlayerControl, SeeksAreClampedToTheSourceAndNextLeavesIt) {
    Play(2);
    ASSERT_TRUE(Eventually([&] { return recorder.Blocks().size() >= 10; }));
    player->SeekBy(-100);  // before the start: from the start
    ASSERT_TRUE(Eventually([&] {
        const std::vector<Heard> blocks = recorder.Blocks();
        return blocks.back().position < blocks[blocks.size() / 2].position;
    }));
    std::vector<Heard> blocks = recorder.Blocks();
    for (size_t i = 1; i < blocks.size(); ++i) {
        if (blocks[i].position < blocks[i - 1].position) {
            EXPECT_EQ(blocks[i].position, 0);
            EXPECT_EQ(blocks[i].sample, 0);
        }
    }

    player->SeekBy(100);  // past the end: the end, so the next source starts
    ASSERT_TRUE(Eventually([&] { return recorder.Blocks().back().source == 1; }));
    blocks = recorder.Blocks();
    const size_t firstOfNext = size_t(
        std::find_if(blocks.begin(), blocks.end(), [](const Heard& h) { return h.source == 1; }) -
        blocks.begin());
    EXPECT_LT(firstOfNext, size_t(kBlocks) / 2) << "the first source played on";
    EXPECT_EQ(blocks[firstOfNext].position, 0);

    player->Next();  // from the last source: the end of the input
    ASSERT_EQ(stop.Wait(10s), StopReason::EndOfInput);
    EXPECT_LT(recorder.Blocks().size() - firstOfNext, size_t(kBlocks) / 2);
}

// The last moments of a file are still heard while the writer reads the next
// one ahead: a key pressed then is about the file that is heard. The feeder
// is held in a block near the end of the first file until the player has
// carried the key out, so that file stays the one heard meanwhile.
constexpr int kShort = 200;     // blocks in the first file
constexpr int64_t kHeld = 150;  // the block being heard

struct BoundaryCase {
    const char* name;
    std::function<void(Player&)> press;
    std::string shows;   // the file the progress line shows at once
    int64_t shownBlock;  // ... and where in it
    size_t nextSource;   // what is heard after the held block
    int64_t nextBlock;
    friend void PrintTo(const BoundaryCase& c, std::ostream* os) { *os << c.name; }
};

class KeysAtTheEndOfAFile : public PlayerControl,
                            public ::testing::WithParamInterface<BoundaryCase> {};

TEST_P(KeysAtTheEndOfAFile, ActOnTheFileThatIsHeard) {
    const BoundaryCase& c = GetParam();
    recorder.HoldAt(0, kHeld);
    Play({kShort, kBlocks, kBlocks});
    ASSERT_TRUE(recorder.WaitUntilHeld());
    ASSERT_TRUE(Eventually([&] { return opened.load() == 2; }))
        << "the writer never read the second file ahead";
    c.press(*player);
    EXPECT_TRUE(Eventually([&] {
        const NowPlaying now = player->Now();
        return now.name == c.shows && now.positionFrames == c.shownBlock * kBlockFrames;
    })) << "shown: file "
        << player->Now().name << " at block " << player->Now().positionFrames / kBlockFrames;
    if (player->Now().paused) {
        player->TogglePause();
    }
    recorder.Release();
    ASSERT_TRUE(Eventually([&] { return recorder.Blocks().size() > size_t(kHeld) + 1; }));
    const Heard next = recorder.Blocks()[size_t(kHeld) + 1];
    EXPECT_EQ(next.source, c.nextSource);
    EXPECT_EQ(next.position, c.nextBlock * kBlockFrames);
    EXPECT_EQ(next.sample, c.nextBlock);
}

INSTANTIATE_TEST_SUITE_P(
    Player, KeysAtTheEndOfAFile,
    ::testing::Values(BoundaryCase{"NextGoesToTheSecondFileFromItsStart",
                                   [](Player& p) { p.Next(); }, "1", 0, 1, 0},
                      BoundaryCase{"NextTwiceGoesToTheThird",
                                   [](Player& p) {
                                       p.Next();
                                       p.Next();
                                   },
                                   "2", 0, 2, 0},
                      BoundaryCase{"LeftSeeksBackInTheFirstFile",
                                   [](Player& p) { p.SeekBy(-0.1); },  // 100 blocks
                                   "0", kHeld + 1 - 100, 0, kHeld + 1 - 100},
                      BoundaryCase{"PauseResumesTheFirstFileFromWhatWasHeard",
                                   [](Player& p) { p.TogglePause(); }, "0", kHeld + 1, 0,
                                   kHeld + 1}),
    [](const ::testing::TestParamInfo<BoundaryCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vuplay
