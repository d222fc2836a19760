// The level detector's block sums: per channel, the sum of the absolute
// sample values of one block of interleaved 16-bit stereo.
//
// The meter's levels are defined by the plain sequential single-precision
// loop, sum_block_plain: one float addition a sample, in frame order, rounded
// after every addition. sum_block gives the very same two floats, bit for bit,
// at close to the speed of reading the block once (see BlockSums.cpp for why
// its vector code is exact).
//
// Threads: plain functions on caller-owned memory; any thread may call them.
// Neither allocates, locks nor makes a system call.
#pragma once

#include <cstdint>

// sums[0] is the left channel (the first sample of each frame), sums[1] the
// right one. `count` is the number of frames (2 * count samples).
void sum_block_plain(const int16_t* samples, uint32_t count, float sums[2]);
void sum_block(const int16_t* samples, uint32_t count, float sums[2]);

// The instruction sets sum_block can run on. It picks the best the CPU has at
// run time; tests and benchmarks run each one the CPU supports.
enum class SumIsa { kSse2, kAvx2 };
bool sum_isa_supported(SumIsa isa);
void sum_block_on(SumIsa isa, const int16_t* samples, uint32_t count, float sums[2]);
