// The meter drawn larger: at a scale S (1 to 4, in steps of a quarter) the
// frame is 300 S by 100 S pixels, composed at that size rather than enlarged
// from the 300 by 100 one. Scale 1 is the meter as it always was.
#pragma once

#include <cstdint>

constexpr float MIN_METER_SCALE = 1.0f;
constexpr float MAX_METER_SCALE = 4.0f;
constexpr float METER_SCALE_STEP = 0.25f;

// Whether `scale` is one the meter draws at: 1 to 4, a whole number of quarters.
bool is_meter_scale(double scale);
// The nearest such scale (clamped to 1..4; not a number gives 1).
float nearest_meter_scale(double scale);

// The frame's size at `scale`: 300 S by 100 S (whole for every meter scale).
int32_t scaled_frame_width(float scale);
int32_t scaled_frame_height(float scale);
