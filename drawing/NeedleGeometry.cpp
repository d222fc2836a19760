#include "drawing/NeedleGeometry.h"

#include <cmath>
#include <mutex>

float sin_tab[NEEDLE_TABLE_SIZE];
float cos_tab[NEEDLE_TABLE_SIZE];

namespace {

constexpr float DEGREE = 0.017452778f;   // pi / 180 with pi as 3.1415
constexpr float REST_ANGLE = 2.356125f;  // 135 degrees in the same measure
constexpr double ENTRIES_PER_DEGREE_STEP = 0.0625;

constinit std::once_flag tables_filled;

int32_t tip_y(int32_t index) {
    return static_cast<int32_t>(static_cast<float>(PIVOT_Y - 80 * sin_tab[index]));
}

}  // namespace

void fill_needle_tables() {
    std::call_once(tables_filled, [] {
        for (int32_t i = 0; i < NEEDLE_TABLE_SIZE; ++i) {
            const double angle = double{REST_ANGLE} - i * ENTRIES_PER_DEGREE_STEP * DEGREE;
            sin_tab[i] = static_cast<float>(std::sin(angle));
            cos_tab[i] = static_cast<float>(std::cos(angle));
        }
    });
}

int32_t needle_index(float position) {
    if (!(position > 0.0f))
        return 0;
    if (position >= 1.0f)
        return NEEDLE_TABLE_SIZE - 1;
    return static_cast<int32_t>((NEEDLE_TABLE_SIZE - 1) * double{position});
}

NeedleTip left_needle_tip(int32_t index) {
    // The 0.5 rounds the left tip to the nearest pixel (a double sum taken to
    // float); the right tip's sum is all float and is not rounded.
    return {static_cast<int32_t>(static_cast<float>(74.5 + 80 * cos_tab[index])), tip_y(index)};
}

NeedleTip right_needle_tip(int32_t index) {
    return {static_cast<int32_t>(static_cast<float>(RIGHT_PIVOT_X + 80 * cos_tab[index])),
            tip_y(index)};
}
