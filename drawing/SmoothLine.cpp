#include "drawing/SmoothLine.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>

namespace {

uint8_t mix(uint8_t old_value, uint8_t color, float weight) {
    return static_cast<uint8_t>(color + static_cast<int32_t>(weight * (old_value - color)));
}

struct FixedColor {
    rgb_color color;
    rgb_color operator()() const { return color; }
};

struct LiveColor {
    uint8_t* rgb;
    rgb_color operator()() const {
        auto read = [this](int channel) {
            return std::atomic_ref<uint8_t>(rgb[channel]).load(std::memory_order_relaxed);
        };
        return {read(0), read(1), read(2), 255};
    }
};

// The four cases differ in which direction is the major step (taken every
// step) and which the minor one (taken when the error term comes due), and in
// which neighbour of the cursor shares the coverage.
template <typename ColorSource>
void draw_line(uint32_t* pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
               ColorSource needle_color) {
    const int32_t dx = x1 - x0;
    const int32_t dy = y1 - y0;
    const ptrdiff_t row_step = dy >= 0 ? FRAME_WIDTH : -FRAME_WIDTH;
    const int32_t ady = std::abs(dy);

    ptrdiff_t cursor = ptrdiff_t{y0} * FRAME_WIDTH + x0;
    ptrdiff_t major, minor, neighbour;
    double slope;
    int32_t steps;
    if (dx > 0 && ady < dx) {  // shallow rightward
        major = 1;
        minor = row_step;
        neighbour = row_step;
        slope = static_cast<double>(ady) / dx;
        steps = dx + 1;
    } else if (dx > 0) {  // steep rightward
        major = row_step;
        minor = 1;
        neighbour = 1;
        slope = static_cast<double>(dx) / ady;
        steps = ady + 1;
        // Start one column left, so a nearly vertical line covers columns
        // x0 - 1 and x0 as the steep leftward case does.
        cursor -= 1;
    } else if (-dx > ady) {  // shallow leftward
        major = -1;
        minor = row_step;
        neighbour = row_step;
        slope = static_cast<double>(ady) / -dx;
        steps = -dx + 1;
    } else {  // steep leftward, vertical lines included
        major = row_step;
        minor = -1;
        neighbour = -1;
        slope = ady == 0 ? 0.0 : static_cast<double>(-dx) / ady;
        // An exact leftward diagonal is drawn a little steeper.
        if (slope == 1.0)
            slope = 0.95;
        steps = ady + 1;
    }

    double error = static_cast<float>(slope - 0.5);
    for (int32_t step = 0; step < steps; ++step) {
        if (error >= 0) {
            cursor += minor;
            error -= 1;
        }
        rgb_color color = needle_color();
        color_blend(color, reinterpret_cast<bit_color*>(pixels + cursor),
                    static_cast<float>(error + 1));
        color = needle_color();
        color_blend(color, reinterpret_cast<bit_color*>(pixels + cursor + neighbour),
                    static_cast<float>(-error));
        cursor += major;
        error += slope;
    }
}

}  // namespace

void color_blend(rgb_color& color, bit_color* pixel, float weight) {
    const float w = weight > 0.8f ? 0.8f : weight;
    pixel->blue = mix(pixel->blue, color.blue, w);
    pixel->green = mix(pixel->green, color.green, w);
    pixel->red = mix(pixel->red, color.red, w);
}

void smooth_line(uint32_t* pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                 rgb_color needle) {
    draw_line(pixels, x0, y0, x1, y1, FixedColor{needle});
}

void smooth_line(uint32_t* pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                 uint8_t* live_needle_rgb) {
    draw_line(pixels, x0, y0, x1, y1, LiveColor{live_needle_rgb});
}
