#include "drawing/Resample.h"

#include <algorithm>
#include <cmath>

namespace {

// The source pixels and weights of each output pixel along one axis.
struct Taps {
    std::vector<int32_t> first;  // per output pixel: the first source pixel
    std::vector<int32_t> count;  // and how many
    std::vector<float> weight;   // count weights each, in order, summing to 1
    int32_t most = 0;            // the largest count
};

Taps taps_for(int32_t from, int32_t to) {
    Taps taps;
    const double ratio = double(from) / double(to);
    const double reach = std::max(1.0, ratio);
    taps.most = int32_t(std::ceil(2 * reach)) + 1;
    taps.first.resize(size_t(to));
    taps.count.resize(size_t(to));
    taps.weight.assign(size_t(to) * size_t(taps.most), 0.0f);
    for (int32_t i = 0; i < to; ++i) {
        const double centre = (i + 0.5) * ratio - 0.5;
        const int32_t first = int32_t(std::ceil(centre - reach));
        const int32_t last = int32_t(std::floor(centre + reach));
        double sum = 0;
        int32_t n = 0;
        float* w = &taps.weight[size_t(i) * size_t(taps.most)];
        for (int32_t x = first; x <= last && n < taps.most; ++x, ++n) {
            w[n] = float(std::max(0.0, 1 - std::abs(x - centre) / reach));
            sum += w[n];
        }
        for (int32_t k = 0; k < n; ++k) {
            w[k] = float(w[k] / sum);
        }
        taps.first[size_t(i)] = first;
        taps.count[size_t(i)] = n;
    }
    return taps;
}

}  // namespace

std::vector<uint32_t> resample_image(const uint32_t* source, int32_t width, int32_t height,
                                     int32_t to_width, int32_t to_height) {
    std::vector<uint32_t> out(size_t(to_width) * size_t(to_height));
    if (width <= 0 || height <= 0 || to_width <= 0 || to_height <= 0) {
        return out;
    }
    const Taps across = taps_for(width, to_width);
    const Taps down = taps_for(height, to_height);
    // Every source row filtered across, four channels a pixel.
    std::vector<float> rows(size_t(height) * size_t(to_width) * 4);
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* in = source + size_t(y) * size_t(width);
        float* row = &rows[size_t(y) * size_t(to_width) * 4];
        for (int32_t i = 0; i < to_width; ++i) {
            const float* w = &across.weight[size_t(i) * size_t(across.most)];
            float sum[4] = {0, 0, 0, 0};
            for (int32_t k = 0; k < across.count[size_t(i)]; ++k) {
                const uint32_t p = in[std::clamp(across.first[size_t(i)] + k, 0, width - 1)];
                for (int c = 0; c < 4; ++c) {
                    sum[c] += w[k] * float(p >> (8 * c) & 0xff);
                }
            }
            std::copy(sum, sum + 4, row + size_t(i) * 4);
        }
    }
    for (int32_t j = 0; j < to_height; ++j) {
        const float* w = &down.weight[size_t(j) * size_t(down.most)];
        for (int32_t i = 0; i < to_width; ++i) {
            float sum[4] = {0, 0, 0, 0};
            for (int32_t k = 0; k < down.count[size_t(j)]; ++k) {
                const int32_t y = std::clamp(down.first[size_t(j)] + k, 0, height - 1);
                const float* p = &rows[(size_t(y) * size_t(to_width) + size_t(i)) * 4];
                for (int c = 0; c < 4; ++c) {
                    sum[c] += w[k] * p[c];
                }
            }
            uint32_t pixel = 0;
            for (int c = 0; c < 4; ++c) {
                pixel |= uint32_t(std::clamp(std::lround(sum[c]), 0L, 255L)) << (8 * c);
            }
            out[size_t(j) * size_t(to_width) + size_t(i)] = pixel;
        }
    }
    return out;
}
