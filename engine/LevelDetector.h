// The level detector: turns one block of interleaved 16-bit stereo into one
// logarithmic level per channel.
//
// Per channel the block's sum of absolute sample values S gives
// x = S * gain / (32767 * floor(count / 2)); the magnitude a = 9x + 1 is
// squared into a ring of the last blocks, and the level is
// log10(sqrt(mean of the first `damping` ring entries)). Silence reads 0 once
// the ring is full of silent blocks; a mean absolute value of half of full
// scale at gain 1 reads 1. Levels are not clamped.
//
// Threads: the one add-on-wide detector (level_detector()) is stepped only by
// the player's thread, through VUMeter::NewData; nothing else touches its ring.
// A step allocates nothing, takes no lock and makes no system call.
#pragma once

#include <cstdint>

// Ring capacity: the largest damping the preferences window offers.
constexpr int32_t LEVEL_RING_SIZE = 25;

// One level per channel; 0 for silence, 1 at the needle's full scale.
struct MeterLevels {
    float left;
    float right;
};

class LevelDetector {
public:
    constexpr LevelDetector() = default;

    // Processes one block of `count` frames (2 * count samples, left first in
    // each frame; count must be at least 2) and returns the two levels.
    // `damping` is the number of blocks averaged, used clamped to 1..25: the
    // preferences window only offers 1..25, so a value outside can only come
    // from a foreign settings file, and clamping keeps the mean defined and
    // the ring in bounds. `gain` scales the sums.
    MeterLevels NewData(const int16_t* samples, uint32_t count, int32_t damping, float gain);

    // Index of the entry the next block writes.
    int32_t RingPos() const { return ring_pos; }

private:
    // Squared per-block magnitudes, [entry][channel], channel 0 left. Zero
    // until written; entries beyond the current damping keep their values.
    float level_ring[LEVEL_RING_SIZE][2] = {};
    int32_t ring_pos = 0;

    // The sums of the first `total_entries` ring entries per channel, kept
    // from block to block while every one of those entries is a value whose
    // sums are exact in any order (see LevelDetector.cpp); 0 when not kept.
    double ring_total[2] = {};
    int32_t total_entries = 0;
    // Bit e set: entry e holds a value outside that exact set.
    uint32_t inexact_entries = 0;
};

// The add-on-wide detector: zero when the add-on is loaded, never reset (a
// later Cleanup and Init keep its ring). Constant-initialized: no static
// constructor runs for it.
LevelDetector& level_detector();
