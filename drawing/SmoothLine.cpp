#include "drawing/SmoothLine.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

uint8_t mix(uint8_t old_value, uint8_t color, float weight) {
    return static_cast<uint8_t>(color + static_cast<int32_t>(weight * (old_value - color)));
}

inline uint32_t blend_word(uint32_t pixel, rgb_color color, float weight) {
    const float w = weight > 0.8f ? 0.8f : weight;
#if defined(__SSE2__)
    // Lanes blue, green, red, alpha as 32-bit integers; each colour lane
    // becomes c + trunc(w * float(old - c)), exactly the scalar sum.
    const __m128i zero = _mm_setzero_si128();
    const __m128i old = _mm_unpacklo_epi16(
        _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(pixel)), zero), zero);
    const uint32_t word =
        uint32_t{color.blue} | uint32_t{color.green} << 8 | uint32_t{color.red} << 16;
    const __m128i c = _mm_unpacklo_epi16(
        _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(word)), zero), zero);
    const __m128 difference = _mm_cvtepi32_ps(_mm_sub_epi32(old, c));
    const __m128i moved = _mm_cvttps_epi32(_mm_mul_ps(difference, _mm_set1_ps(w)));
    const __m128i mixed = _mm_add_epi32(moved, c);  // within 0..255: packing keeps it
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(mixed, zero), zero);
    return (static_cast<uint32_t>(_mm_cvtsi128_si32(bytes)) & 0x00ffffffu) | (pixel & 0xff000000u);
#else
    auto mix_at = [&](int shift, uint8_t c) {
        return uint32_t{mix(static_cast<uint8_t>(pixel >> shift), c, w)} << shift;
    };
    return mix_at(0, color.blue) | mix_at(8, color.green) | mix_at(16, color.red) |
           (pixel & 0xff000000u);
#endif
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
// which neighbour of the cursor shares the coverage. touch(x, y, neighbour,
// cursor_weight, neighbour_weight) is called once a step, for the cursor
// (x, y) and its neighbour (x, y) + neighbour, each weight the share of the
// old pixel that survives; the cursor is mixed first. Pixel (x, y) is frame
// word y * 300 + x (x = -1 would be the last word of the row above).
struct Step {
    int32_t x;
    int32_t y;
};

// The steps of one case, which direction each takes fixed at compile time so
// that the mixing of a steep line (all the needles) knows its neighbour.
enum class Heading { kShallowRight, kSteepRight, kShallowLeft, kSteepLeft };

template <Heading heading, typename Touch>
void walk_steps(int32_t x, int32_t y, int32_t row_step, double slope, int32_t steps, Touch touch) {
    constexpr bool steep = heading == Heading::kSteepRight || heading == Heading::kSteepLeft;
    constexpr int32_t across =
        heading == Heading::kShallowRight || heading == Heading::kSteepRight ? 1 : -1;
    const Step major = steep ? Step{0, row_step} : Step{across, 0};
    const Step minor = steep ? Step{across, 0} : Step{0, row_step};
    const Step neighbour = minor;
    double error = static_cast<float>(slope - 0.5);
    for (int32_t step = 0; step < steps; ++step) {
        // Without a branch: the minor step comes due in no regular pattern,
        // and a mispredicted branch a row cost more than the mixing.
        const bool due = error >= 0;
        x += due ? minor.x : 0;
        y += due ? minor.y : 0;
        error -= due ? 1.0 : 0.0;
        touch(x, y, neighbour, static_cast<float>(error + 1), static_cast<float>(-error));
        x += major.x;
        y += major.y;
        error += slope;
    }
}

template <typename Touch>
void walk_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Touch touch) {
    const int32_t dx = x1 - x0;
    const int32_t dy = y1 - y0;
    const int32_t row_step = dy >= 0 ? 1 : -1;
    const int32_t ady = std::abs(dy);

    if (dx > 0 && ady < dx) {
        walk_steps<Heading::kShallowRight>(x0, y0, row_step, static_cast<double>(ady) / dx, dx + 1,
                                           touch);
    } else if (dx > 0) {
        // Start one column left, so a nearly vertical line covers columns
        // x0 - 1 and x0 as the steep leftward case does.
        walk_steps<Heading::kSteepRight>(x0 - 1, y0, row_step, static_cast<double>(dx) / ady,
                                         ady + 1, touch);
    } else if (-dx > ady) {
        walk_steps<Heading::kShallowLeft>(x0, y0, row_step, static_cast<double>(ady) / -dx, -dx + 1,
                                          touch);
    } else {  // vertical lines included
        double slope = ady == 0 ? 0.0 : static_cast<double>(-dx) / ady;
        // An exact leftward diagonal is drawn a little steeper.
        if (slope == 1.0)
            slope = 0.95;
        walk_steps<Heading::kSteepLeft>(x0, y0, row_step, slope, ady + 1, touch);
    }
}

#if defined(__SSE2__)
// Two neighbouring words mixed at once (a steep line's cursor and its
// neighbour share a row): the same lanes as blend_word, twice.
// `shown`: the lanes to write (all ones: both), the others keep their word.
inline void blend_pair(uint32_t* first, rgb_color first_color, float first_weight,
                       rgb_color second_color, float second_weight, __m128i shown) {
    const float w0 = first_weight > 0.8f ? 0.8f : first_weight;
    const float w1 = second_weight > 0.8f ? 0.8f : second_weight;
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(first));
    const __m128i halves = _mm_unpacklo_epi8(words, zero);
    auto lanes_of = [&](rgb_color color) {
        const uint32_t word =
            uint32_t{color.blue} | uint32_t{color.green} << 8 | uint32_t{color.red} << 16;
        return _mm_unpacklo_epi16(
            _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(word)), zero), zero);
    };
    auto mix_lanes = [](__m128i old, __m128i c, float w) {
        const __m128 difference = _mm_cvtepi32_ps(_mm_sub_epi32(old, c));
        return _mm_add_epi32(_mm_cvttps_epi32(_mm_mul_ps(difference, _mm_set1_ps(w))), c);
    };
    const __m128i c0 = lanes_of(first_color);
    const __m128i c1 = lanes_of(second_color);
    const __m128i mixed0 = mix_lanes(_mm_unpacklo_epi16(halves, zero), c0, w0);
    const __m128i mixed1 = mix_lanes(_mm_unpackhi_epi16(halves, zero), c1, w1);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(mixed0, mixed1), zero);
    const __m128i alpha = _mm_set_epi32(0, 0, int(0xff000000u), int(0xff000000u));
    const __m128i kept = _mm_or_si128(_mm_andnot_si128(alpha, bytes), _mm_and_si128(alpha, words));
    const __m128i written =
        _mm_or_si128(_mm_and_si128(shown, kept), _mm_andnot_si128(shown, words));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(first), written);
}
#endif

// Which frame pixels the line may mix: all of them, or only those a cover
// laid over in B_OP_OVER leaves showing (its transparent magic).
struct EveryPixel {
    bool operator()(ptrdiff_t) const { return true; }
#if defined(__SSE2__)
    __m128i Pair(ptrdiff_t) const {
        return _mm_set1_epi32(-1);
    }
#endif
};

struct UnderCover {
    const uint32_t* cover;
    bool operator()(ptrdiff_t at) const { return cover[at] == B_TRANSPARENT_MAGIC_RGBA32; }
#if defined(__SSE2__)
    __m128i Pair(ptrdiff_t at) const {
        return _mm_cmpeq_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cover + at)),
                               _mm_set1_epi32(int(B_TRANSPARENT_MAGIC_RGBA32)));
    }
#endif
};

template <typename ColorSource, typename Shown>
void draw_line(uint32_t* pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
               ColorSource needle_color, Shown shown) {
    walk_line(
        x0, y0, x1, y1,
        [&](int32_t x, int32_t y, Step neighbour, float cursor_weight, float neighbour_weight) {
            const ptrdiff_t at = ptrdiff_t{y} * FRAME_WIDTH + x;
            uint32_t* cursor = pixels + at;
            const ptrdiff_t beside = ptrdiff_t{neighbour.y} * FRAME_WIDTH + neighbour.x;
#if defined(__SSE2__)
            if (beside == 1 || beside == -1) {
                // A step whose two pixels both lie under a cover (the needles'
                // feet under the plate) mixes nothing.
                const __m128i both = shown.Pair(beside == 1 ? at : at - 1);
                if (_mm_movemask_epi8(both) == 0)
                    return;
                // The colour is read for each mix, the cursor's first.
                const rgb_color cursor_color = needle_color();
                const rgb_color neighbour_color = needle_color();
                if (beside == 1) {
                    blend_pair(cursor, cursor_color, cursor_weight, neighbour_color,
                               neighbour_weight, both);
                } else {
                    blend_pair(cursor - 1, neighbour_color, neighbour_weight, cursor_color,
                               cursor_weight, both);
                }
                return;
            }
#endif
            const rgb_color cursor_color = needle_color();
            const rgb_color neighbour_color = needle_color();
            if (shown(at))
                *cursor = blend_word(*cursor, cursor_color, cursor_weight);
            if (shown(at + beside))
                cursor[beside] = blend_word(cursor[beside], neighbour_color, neighbour_weight);
        });
}

}  // namespace

void color_blend(rgb_color& color, bit_color* pixel, float weight) {
    const float w = weight > 0.8f ? 0.8f : weight;
    pixel->blue = mix(pixel->blue, color.blue, w);
    pixel->green = mix(pixel->green, color.green, w);
    pixel->red = mix(pixel->red, color.red, w);
}

uint32_t color_blend_word(uint32_t pixel, rgb_color color, float weight) {
    return blend_word(pixel, color, weight);
}

void smooth_line(uint32_t* pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                 rgb_color needle) {
    draw_line(pixels, x0, y0, x1, y1, FixedColor{needle}, EveryPixel{});
}

void smooth_line(uint32_t* pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                 uint8_t* live_needle_rgb) {
    draw_line(pixels, x0, y0, x1, y1, LiveColor{live_needle_rgb}, EveryPixel{});
}

void smooth_line_under(uint32_t* pixels, const uint32_t* cover, int32_t x0, int32_t y0, int32_t x1,
                       int32_t y1, uint8_t* live_needle_rgb) {
    draw_line(pixels, x0, y0, x1, y1, LiveColor{live_needle_rgb}, UnderCover{cover});
}

void line_footprint(int32_t x0, int32_t y0, int32_t x1, int32_t y1, LineFootprint* footprint) {
    std::fill(std::begin(footprint->left), std::end(footprint->left), INT16_MAX);
    std::fill(std::begin(footprint->right), std::end(footprint->right), INT16_MIN);
    footprint->top = FRAME_HEIGHT;
    footprint->bottom = -1;
    // Touches come in runs on one row (both pixels of a steep step, a shallow
    // line's run along its row): each run is kept once it ends.
    int32_t row = -1;
    int32_t run_left = 0;
    int32_t run_right = -1;
    auto keep = [&] {
        if (row < 0 || row >= FRAME_HEIGHT || run_left > run_right) {
            return;
        }
        footprint->left[row] =
            static_cast<int16_t>(std::min<int32_t>(footprint->left[row], run_left));
        footprint->right[row] =
            static_cast<int16_t>(std::max<int32_t>(footprint->right[row], run_right));
        footprint->top = std::min(footprint->top, row);
        footprint->bottom = std::max(footprint->bottom, row);
    };
    auto touch = [&](int32_t x, int32_t y) {
        if (y != row) {
            keep();
            row = y;
            run_left = run_right = x;
            return;
        }
        run_left = std::min(run_left, x);
        run_right = std::max(run_right, x);
    };
    walk_line(x0, y0, x1, y1, [&](int32_t x, int32_t y, Step neighbour, float, float) {
        touch(x, y);
        touch(x + neighbour.x, y + neighbour.y);
    });
    keep();
}
