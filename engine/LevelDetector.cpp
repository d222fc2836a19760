#include "engine/LevelDetector.h"

#include <algorithm>
#include <cmath>

#include "engine/BlockSums.h"

namespace {

constexpr float FULL_SCALE = 32767.0f;
constexpr float SCALE = 9.0f;
constexpr double HALF = 0.5;

constinit LevelDetector the_detector;

}  // namespace

LevelDetector& level_detector() {
    return the_detector;
}

MeterLevels LevelDetector::NewData(const int16_t* samples, uint32_t count, int32_t damping,
                                   float gain) {
    const int32_t n = std::clamp<int32_t>(damping, 1, LEVEL_RING_SIZE);
    if (ring_pos >= n)
        ring_pos = 0;

    // The plain loop's single-precision sums, bit for bit.
    float sum[2];
    sum_block(samples, count, sum);

    // Full scale times half the frame count, rounded down: 16776704 for 1024.
    const double divisor = FULL_SCALE * std::floor(count * HALF);
    for (int channel = 0; channel < 2; ++channel) {
        const double x = (sum[channel] * gain) / divisor;
        const double magnitude = SCALE * x + 1;
        level_ring[ring_pos][channel] = static_cast<float>(magnitude * magnitude);
    }

    double mean[2] = {0.0, 0.0};
    for (int32_t entry = 0; entry < n; ++entry) {
        for (int channel = 0; channel < 2; ++channel)
            mean[channel] += level_ring[entry][channel];
    }

    ring_pos += 1;
    if (ring_pos >= n)
        ring_pos = 0;

    float level[2];
    for (int channel = 0; channel < 2; ++channel)
        level[channel] = static_cast<float>(std::log10(std::sqrt(mean[channel] / n)));
    return {level[0], level[1]};
}
