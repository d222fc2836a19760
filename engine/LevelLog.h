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

// The approximation level_of_total starts from, for a positive normal s: its
// relative error against the exact log10(s) is below LOG10_APPROX_ERROR (see
// LevelLog.cpp for the bound). Exposed so tests can check that bound.
double log10_approx(double s);
inline constexpr double LOG10_APPROX_ERROR = 0x1p-42;
