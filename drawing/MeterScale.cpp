#include "drawing/MeterScale.h"

#include <algorithm>
#include <cmath>

#include "drawing/SmoothLine.h"

bool is_meter_scale(double scale) {
    return scale >= MIN_METER_SCALE && scale <= MAX_METER_SCALE &&
           scale / METER_SCALE_STEP == std::floor(scale / METER_SCALE_STEP);
}

float nearest_meter_scale(double scale) {
    if (!(scale == scale)) {
        return MIN_METER_SCALE;
    }
    const double steps = std::round(std::clamp(scale, double(MIN_METER_SCALE),
                                               double(MAX_METER_SCALE)) /
                                    METER_SCALE_STEP);
    return float(steps * METER_SCALE_STEP);
}

int32_t scaled_frame_width(float scale) {
    return int32_t(std::lround(double(FRAME_WIDTH) * scale));
}

int32_t scaled_frame_height(float scale) {
    return int32_t(std::lround(double(FRAME_HEIGHT) * scale));
}
