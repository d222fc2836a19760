// The level detector's last step: from a channel's ring total to its level,
// log10(sqrt(total / entries)) rounded to float, the very float the plain
// double formula and libm give, at a fraction of the cost of libm's log10.
//
// Threads: plain functions; any thread may call them. Neither allocates,
// locks nor makes a system call.
#pragma once

#include <cstdint>

// static_cast<float>(std::log10(std::sqrt(total / entries))), bit for bit,
// for every double total and every entries in 1..25.
float level_of_total(double total, int32_t entries);

// level_of_total of both channels' totals at once, [0] left; the step calls
// this, so that the two chains run side by side.
struct LevelPair {
    float level[2];
};
LevelPair levels_of_totals(double left_total, double right_total, int32_t entries);

// The approximation level_of_total starts from, for a positive normal s:
// log10(s) / 2 within HALF_LOG10_APPROX_ERROR * (|log10(s)| + 1), an absolute
// bound (see LevelLog.cpp for it). Exposed so tests can check that bound.
double half_log10_approx(double s);
inline constexpr double HALF_LOG10_APPROX_ERROR = 0x1p-46;
