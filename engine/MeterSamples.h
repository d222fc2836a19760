// A block of interleaved 16-bit stereo as the standard detectors take it:
// each channel's samples apart, as floats in full scales (32767 is 1).
//
// Threads: plain functions on caller-owned memory; any thread. Neither
// allocates, locks nor makes a system call.
#pragma once

#include <cstdint>

// The most frames a standard detector takes in one call; a longer block is
// handed over in pieces of this size (StandardMeter does it).
constexpr uint32_t DETECTOR_MAX_FRAMES = 1024;

// left[i] and right[i] = the frame's samples / 32767.
void split_channels(const int16_t* samples, uint32_t frames, float* left, float* right);

// Whether the detectors run their AVX2 and FMA code (the CPU has both); the
// SSE2 code otherwise.
bool detector_avx2();

// The largest |x[i]| of n floats (0 for none).
float largest_magnitude(const float* x, uint32_t n);
