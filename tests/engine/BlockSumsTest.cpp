// The vectorised block sums against the plain float loop, bit for bit, on
// every instruction set this CPU runs.
#include "engine/BlockSums.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t FRAMES = 1024;

struct Path {
    const char* name;
    std::function<void(const int16_t*, uint32_t, float[2])> sum;
};

// The dispatching entry point, then each instruction set on its own.
std::vector<Path> paths() {
    std::vector<Path> all{{"best", sum_block}};
    for (SumIsa isa : {SumIsa::kSse2, SumIsa::kAvx2}) {
        if (!sum_isa_supported(isa))
            continue;
        all.push_back(
            {isa == SumIsa::kSse2 ? "sse2" : "avx2",
             [isa](const int16_t* s, uint32_t n, float out[2]) { sum_block_on(isa, s, n, out); }});
    }
    return all;
}

// Compares every path with the plain loop on one block; `what` names it.
void expect_same_sums(const std::vector<int16_t>& block, const std::string& what) {
    const uint32_t count = uint32_t(block.size() / 2);
    float expected[2];
    sum_block_plain(block.data(), count, expected);
    for (const Path& path : paths()) {
        float got[2] = {-1.0f, -1.0f};
        path.sum(block.data(), count, got);
        for (int channel = 0; channel < 2; ++channel) {
            EXPECT_EQ(std::bit_cast<uint32_t>(got[channel]),
                      std::bit_cast<uint32_t>(expected[channel]))
                << what << ", " << path.name << ", channel " << channel << ": " << got[channel]
                << " instead of " << expected[channel];
        }
    }
}

// A sample of magnitude m (0..32768) with a random sign; 32768 is -32768.
int16_t signed_sample(int32_t magnitude, std::mt19937& random) {
    if (magnitude == 32768 || (random() & 1))
        return int16_t(-magnitude);
    return int16_t(magnitude);
}

TEST(BlockSums, EqualThePlainLoopOnRandomBlocksOfEveryLoudness) {
    // Peak magnitudes from silence to full scale, -32768 included; each
    // channel draws its own, so one can be loud while the other is quiet.
    const int32_t peaks[] = {0, 1, 2, 3, 100, 1000, 8191, 16384, 20000, 26000, 30000, 32767, 32768};
    // Lengths around the vector widths and the runs the sums are cut into.
    const uint32_t counts[] = {2,   3,    7,    31,   32,   33,   255, 256,
                               257, 1000, 1023, 1024, 1025, 2048, 4097};
    std::mt19937 random(2024);
    for (int block = 0; block < 600; ++block) {
        const uint32_t count = block % 3 == 0 ? counts[random() % std::size(counts)] : FRAMES;
        // Each channel spreads over 0..peak, stays near its peak, or takes
        // only the extremes 0, 1, peak - 1 and peak.
        int32_t peak[2], kind[2];
        for (int channel = 0; channel < 2; ++channel) {
            peak[channel] = peaks[random() % std::size(peaks)];
            kind[channel] = int32_t(random() % 3);
        }
        std::vector<int16_t> samples(2 * size_t{count});
        for (size_t i = 0; i < samples.size(); ++i) {
            const int channel = int(i % 2);
            const int32_t top = peak[channel];
            int32_t magnitude;
            if (kind[channel] == 2) {
                const int32_t extremes[] = {0, std::min(1, top), std::max(top - 1, 0), top};
                magnitude = extremes[random() % 4];
            } else {
                const int32_t bottom = kind[channel] == 1 ? top - top / 8 : 0;
                magnitude = std::uniform_int_distribution<int32_t>(bottom, top)(random);
            }
            samples[i] = signed_sample(magnitude, random);
        }
        expect_same_sums(samples, "block " + std::to_string(block) + " of " +
                                      std::to_string(count) + " frames, peaks " +
                                      std::to_string(peak[0]) + "/" + std::to_string(peak[1]));
    }
}

// `frames` magnitudes of 0..top that add up to exactly `total`.
std::vector<int32_t> magnitudes_adding_to(int32_t total, uint32_t frames, std::mt19937& random,
                                          int32_t top = 32768) {
    std::vector<int32_t> m(frames, total / int32_t(frames));
    for (int32_t i = 0; i < total % int32_t(frames); ++i)
        m[size_t(i)] += 1;
    for (uint32_t step = 0; step < 4 * frames; ++step) {  // shuffle amounts between pairs
        int32_t& from = m[random() % frames];
        int32_t& to = m[random() % frames];
        const int32_t room = std::min(from, top - to);
        const int32_t moved = room > 0 ? int32_t(random() % uint32_t(room + 1)) : 0;
        from -= moved;
        to += moved;
    }
    return m;
}

// A random amount below 32768, often small: 0, 1, 2 and so on come up often.
int32_t often_small(std::mt19937& random) {
    return int32_t(random() % 32768) >> (random() % 16);
}

// One channel of `frames` frames whose running float sum (the plain loop's)
// is `limit - gap` after frame `at - 1`, and whose addition of frame `at`
// passes `limit`: the first addition that rounds, for limit 2^24, or that
// rounds to a multiple of 4, for 2^25. The frames after are loud; after
// 2^24, half the time they are middling instead, so that the sums stay below
// 2^25 to the end, in stretches of even samples only or of any.
std::vector<int32_t> crossing_at(int32_t limit, uint32_t at, uint32_t frames,
                                 std::mt19937& random) {
    // Floats from 2^24 to 2^25 are even: so is the gap to 2^25.
    const int32_t gap = limit == (1 << 25) ? often_small(random) & ~1 : often_small(random);
    const int32_t before = limit - gap;
    for (;;) {
        // The last frame before `at` lands the sum on `before` exactly; the
        // ones before it are shuffled, so their rounding varies.
        const int32_t last =
            std::max(before - 32768 * int32_t(at - 1), 8192 + often_small(random) / 2);
        std::vector<int32_t> m = magnitudes_adding_to(before - last, at - 1, random);
        float sum = 0;
        for (int32_t magnitude : m)
            sum += float(magnitude);
        const int32_t landing = before - int32_t(sum);
        if (landing < 0 || landing > 32768)
            continue;  // the rounding so far strayed too far: draw again
        m.push_back(landing);
        // Passing by 1 (a tie that rounds back down to 2^24) comes up often.
        const int32_t excess = random() % 4 == 0 ? 0 : often_small(random);
        m.push_back(std::min(32768, gap + 1 + excess));
        std::uniform_int_distribution<int32_t> loud(24000, 32768), middling(0, 32768);
        const bool stays_below = limit == (1 << 24) && random() % 2 == 0;
        while (m.size() < frames) {
            if (!stays_below) {
                m.push_back(loud(random));
                continue;
            }
            const bool even = random() % 2 == 0;
            for (uint32_t n = 1 + random() % 80; n > 0 && m.size() < frames; --n)
                m.push_back(even ? middling(random) & ~1 : middling(random));
        }
        return m;
    }
}

// Blocks of `frames` frames in which each channel passes `limit` at a frame of
// [first, frames), the other channel elsewhere in that range.
void expect_same_sums_crossing(int32_t limit, uint32_t first, uint32_t frames) {
    std::mt19937 random(uint32_t(limit) + first);
    const uint32_t range = frames - first;
    for (uint32_t cross = first; cross < frames; ++cross) {
        const uint32_t crossing[2] = {cross, first + ((cross - first) * 7 + range / 5) % range};
        std::vector<int16_t> samples(2 * size_t{frames});
        for (int channel = 0; channel < 2; ++channel) {
            const uint32_t at = crossing[channel];
            const std::vector<int32_t> m = crossing_at(limit, at, frames, random);
            float sum = 0;
            for (uint32_t frame = 0; frame < frames; ++frame) {
                if (frame <= at) {
                    ASSERT_EQ(double(sum) + m[frame] > limit, frame == at)
                        << "the fixture crosses at frame " << frame << ", not " << at;
                }
                sum += float(m[frame]);
                samples[2 * frame + size_t(channel)] = signed_sample(m[frame], random);
            }
        }
        expect_same_sums(samples, "crossing " + std::to_string(limit) + " at frames " +
                                      std::to_string(crossing[0]) + " and " +
                                      std::to_string(crossing[1]));
    }
}

TEST(BlockSums, EqualThePlainLoopWhereverASumCrosses2To24Or2To25) {
    // From 2^24 on float additions round; from 2^25 on they round coarser.
    // 512 and 1024 frames are the earliest either can be passed; the longer
    // blocks cover every frame of a 32-frame run at least twice.
    expect_same_sums_crossing(1 << 24, 512, 1024);
    expect_same_sums_crossing(1 << 25, 1024, 1100);
}

TEST(BlockSums, EqualThePlainLoopWhereRoundingCarriesASumPast2To25) {
    // A 32-frame run starts on a multiple of 4 and rounds up at each of its
    // first 28 samples (odd magnitudes with bit 1 set), then adds four tiny
    // ones. Its integer sum stops `short_of` below 2^25, but rounded it
    // passes 2^25 before the tiny samples for short_of up to about 20, and
    // they then round to multiples of 4 and 8. The block ends with that run,
    // or goes on loud for two more.
    constexpr uint32_t RUN_START = 1056;
    std::mt19937 random(33554432);
    for (uint32_t after : {0u, 64u}) {
        const uint32_t frames = RUN_START + 32 + after;
        for (int32_t short_of = 1; short_of <= 40; ++short_of) {
            std::vector<int16_t> samples(2 * size_t{frames});
            for (int channel = 0; channel < 2; ++channel) {
                const int32_t gap = short_of + channel;
                const int32_t tiny[4] = {1, 2, 3, (40 - 6 - gap) % 4};  // gap + tiny: 0 mod 4
                const int32_t start = (1 << 25) - gap - 28 * 16383 - (6 + tiny[3]);
                // Even magnitudes before the run: every addition there is exact.
                std::vector<int32_t> m = magnitudes_adding_to(start / 2, RUN_START, random, 16384);
                for (int32_t& magnitude : m)
                    magnitude *= 2;
                m.insert(m.end(), 28, 16383);
                m.insert(m.end(), std::begin(tiny), std::end(tiny));
                std::uniform_int_distribution<int32_t> loud(24000, 32768);
                while (m.size() < frames)
                    m.push_back(loud(random));
                for (uint32_t frame = 0; frame < frames; ++frame)
                    samples[2 * frame + size_t(channel)] = signed_sample(m[frame], random);
            }
            expect_same_sums(samples, "a run ending " + std::to_string(short_of) +
                                          " short of 2^25, " + std::to_string(after) +
                                          " frames after it");
        }
    }
}

TEST(BlockSums, EqualThePlainLoopOnConstantBlocks) {
    struct Fixture {
        const char* name;
        int16_t left, right;
        uint32_t frames;
    } const fixtures[] = {
        {"full scale, odd magnitude", 32767, -32767, FRAMES},
        {"-32768 throughout: exactly 2^25", -32768, -32768, FRAMES},
        {"full scale on the left, silence on the right", 32767, 0, FRAMES},
        {"even magnitudes just under full scale", 32766, -32766, FRAMES},
        {"odd magnitudes with bit 1 clear", 32765, 32765, FRAMES},
        {"four blocks' worth: past 2^25 and 2^26", 32767, -32768, 4 * FRAMES},
        {"quiet for a very long block", 3, -1, 64 * FRAMES},
    };
    for (const Fixture& f : fixtures) {
        std::vector<int16_t> samples(2 * size_t{f.frames});
        for (size_t i = 0; i < samples.size(); i += 2) {
            samples[i] = f.left;
            samples[i + 1] = f.right;
        }
        expect_same_sums(samples, f.name);
    }
}

}  // namespace
