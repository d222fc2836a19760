// The ring between JACK's process thread and the player's reader.
#include "host/audio/JackFrameRing.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vuplay {
namespace {

// Frame i of a test stream: left i, right -i.
void fill_stream(std::vector<float>& left, std::vector<float>& right, size_t first) {
    // Floats hold whole numbers exactly up to 2^24, far above the 200000 frames used here, so
    // exact comparison works. `right` must be at least as long as `left`.
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = float(first + i);
        right[i] = -float(first + i);
    }
}

// True when `frames` interleaved frames continue the stream at `first`.
bool continues(const std::vector<float>& out, size_t frames, size_t first) {
    // Zero frames count as continuing, so an empty read does not look like an error to the
    // callers.
    for (size_t i = 0; i < frames; ++i) {
        if (out[2 * i] != float(first + i) || out[2 * i + 1] != -float(first + i)) {
            return false;
        }
    }
    return true;
}

TEST(JackFrameRingTest, FramesComeOutInOrderAcrossTheWrapWhateverTheChunkSizes) {
    JackFrameRing ring(100);  // 128
    ASSERT_EQ(ring.Capacity(), 128u);
    size_t written = 0, read = 0;
    std::vector<float> out(2 * 128);
    // Writes of 37 to 49 frames meet reads of up to 40 to 56. Round 0 drains its 37; in round 17,
    // 41 go in and 40 come out, leaving one behind. The backlog stays small enough for each write
    // to fit, while 2139 frames in total pass through 128 slots and wrap many times.
    for (int round = 0; round < 50; ++round) {
        std::vector<float> left(size_t(37 + round % 13)), right(left.size());
        fill_stream(left, right, written);
        ASSERT_EQ(ring.Write(left.data(), right.data(), left.size()), left.size());
        written += left.size();
        const size_t n = ring.Read(out.data(), size_t(40 + round % 17));
        ASSERT_TRUE(continues(out, n, read)) << "round " << round;
        read += n;
        EXPECT_EQ(ring.Available(), written - read);
    }
}

TEST(JackFrameRingTest, AFullRingKeepsWhatItHasAndTakesOnlyWhatFits) {
    JackFrameRing ring(64);
    std::vector<float> left(50), right(50), out(2 * 64);
    fill_stream(left, right, 0);
    EXPECT_EQ(ring.Write(left.data(), right.data(), 50), 50u);
    fill_stream(left, right, 50);
    // 64 - 50 = 14 slots are left, so the write is cut short and frames 50 to 63 follow the first
    // 50.
    EXPECT_EQ(ring.Write(left.data(), right.data(), 50), 14u);
    // Asks for more than the ring holds; `out` has room for just 64 frames, so Read must stop
    // there.
    EXPECT_EQ(ring.Read(out.data(), 100), 64u);
    EXPECT_TRUE(continues(out, 64, 0));

    EXPECT_EQ(ring.Write(left.data(), right.data(), 10), 10u);
    ring.Clear();
    EXPECT_EQ(ring.Available(), 0u);
    EXPECT_EQ(ring.Read(out.data(), 10), 0u);
}

TEST(JackFrameRingTest, AProducerAndAConsumerThreadPassEveryFrameInOrder) {
    constexpr size_t kFrames = 200000;
    JackFrameRing ring(2048);
    std::thread producer([&] {
        std::vector<float> left(256), right(256);
        for (size_t sent = 0; sent < kFrames;) {
            // Refilled from `sent` on each pass: after a partial write the next chunk starts at
            // the first frame that was not taken.
            fill_stream(left, right, sent);
            const size_t n =
                ring.Write(left.data(), right.data(), std::min<size_t>(256, kFrames - sent));
            sent += n;
            if (n == 0) {
                std::this_thread::yield();  // full: the consumer catches up
            }
        }
    });
    std::vector<float> out(2 * 1024);
    size_t received = 0;
    bool inOrder = true;
    while (received < kFrames && inOrder) {
        const size_t n = ring.Read(out.data(), 1024);
        inOrder = continues(out, n, received);
        received += n;
        if (n == 0) {
            std::this_thread::yield();
        }
    }
    // The thread uses the ring and locals by reference, so it must end before they go out of
    // scope.
    producer.join();
    EXPECT_TRUE(inOrder) << "after " << received << " frames";
    EXPECT_EQ(received, kFrames);
}

}  // namespace
}  // namespace vuplay
