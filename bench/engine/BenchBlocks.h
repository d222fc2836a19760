// The blocks the engine benchmarks run on, each on a cache line: music (a
// mean |x| of about 12700), quiet (about 300) and full scale (every sample
// at +-32767).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t FRAMES = 1024;
inline constexpr size_t SAMPLES = 2 * FRAMES;

// A block on a 64-byte line: every program and every repetition then reads
// its bytes with the same alignment, where a vector's would start wherever
// the heap puts it, and 32-byte loads that straddle a line cost more.
struct alignas(64) Block {
    int16_t samples[SAMPLES];
    const int16_t* data() const { return samples; }
    size_t size() const { return SAMPLES; }
    int16_t& operator[](size_t i) { return samples[i]; }
};

inline Block music_block() {
    Block block;
    for (uint32_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<int16_t>(20000 * std::sin(0.03 * i) + 3000 * std::sin(0.7 * i));
    return block;
}

inline Block quiet_block() {
    Block block;
    for (uint32_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<int16_t>(400 * std::sin(0.02 * i) + 70 * std::sin(1.3 * i));
    return block;
}

inline Block full_scale_block() {
    Block block;
    for (uint32_t i = 0; i < block.size(); ++i)
        block[i] = (i / 2) % 2 == 0 ? 32767 : -32767;
    return block;
}
