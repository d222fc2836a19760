// The detector's last step: the log10 approximation within its stated bound,
// and the level it gives equal to the plain double formula rounded to float,
// bit for bit, most of all where the formula's value lies next to a float
// rounding boundary.
#include "engine/LevelLog.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

namespace {

float plain_level(double total, int32_t n) {
    return static_cast<float>(std::log10(std::sqrt(total / n)));
}

void expect_plain_level(double total, int32_t n) {
    const float expected = plain_level(total, n);
    const float got = level_of_total(total, n);
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(got)) << "total " << total << ", n " << n;
        return;
    }
    EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(expected))
        << std::hexfloat << "total " << total << ", n " << n << ": " << got << " instead of "
        << expected;
}

// Doubles where the approximation is weakest: around every row boundary of
// the mantissa (1 + i/128) and so around powers of two and 1, a few ulps
// either way, at several exponents; then random ones of every exponent, half
// of them near 1.
std::vector<double> hard_and_random_arguments() {
    std::vector<double> all;
    for (int k : {-1022, -300, -20, -3, -1, 0, 1, 3, 7, 100, 1023}) {
        for (int row = 0; row <= 128; ++row) {
            const double edge = std::ldexp(1.0 + row / 128.0, k);
            double below = edge, above = edge;
            for (int step = 0; step < 40; ++step) {
                all.push_back(below);
                all.push_back(above);
                below = std::nextafter(below, 0.0);
                above = std::nextafter(above, INFINITY);
            }
        }
    }
    std::mt19937_64 random(20261225);
    for (int i = 0; i < 200000; ++i) {
        const double s = (i % 2 == 0) ? std::bit_cast<double>(random() >> 1)
                                      : 1.0 + std::ldexp(double(int64_t(random())), -63 - i % 60);
        if (s >= DBL_MIN && s <= DBL_MAX)
            all.push_back(s);
    }
    return all;
}

TEST(LevelLog, TheApproximationStaysWithinItsErrorBound) {
    for (double s : hard_and_random_arguments()) {
        const long double exact = std::log10(static_cast<long double>(s));
        const long double error = std::fabs(half_log10_approx(s) - exact / 2);
        ASSERT_LE(error, HALF_LOG10_APPROX_ERROR * (std::fabs(exact) + 1))
            << std::hexfloat << "s = " << s;
    }
}

TEST(LevelLog, EqualsThePlainFormulaForEveryCountAndTotal) {
    const std::vector<double> totals = hard_and_random_arguments();
    for (int32_t n = 1; n <= 25; ++n) {
        // Totals as the ring gives them: n entries of silence, quiet and loud
        // blocks; then the hard and random doubles (a tenth of them a count).
        for (double entry : {1.0, 1.0000001, 1.02, 1.3, 64.0, 100.0, 8281.0, 16777215.0})
            expect_plain_level(n * entry, n);
        for (size_t i = size_t(n) % 10; i < totals.size(); i += 10)
            expect_plain_level(totals[i], n);
        for (double total : std::initializer_list<double>{
                 0.0, -0.0, -1.0, DBL_MIN, DBL_MAX, DBL_TRUE_MIN, 0x1p-1060, INFINITY, -INFINITY,
                 std::numeric_limits<double>::quiet_NaN()})
            expect_plain_level(total, n);
    }
}

TEST(LevelLog, EqualsThePlainFormulaWhereItsValueIsNextToAFloatRoundingBoundary) {
    // total = n * 10^(2b) for b halfway between two neighbouring floats: the
    // formula's double lies within a few ulps of the boundary, and so does
    // it for the doubles around that total.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> level(-2.0f, 6.0f);
    for (int i = 0; i < 20000; ++i) {
        const int32_t n = 1 + i % 25;
        const float f = level(random);
        const double boundary = 0.5 * (double(f) + double(std::nextafter(f, INFINITY)));
        double total = static_cast<double>(n * std::pow(10.0L, 2.0L * boundary));
        for (int step = 0; step < 4; ++step)
            total = std::nextafter(total, 0.0);
        for (int step = 0; step < 9; ++step) {
            expect_plain_level(total, n);
            total = std::nextafter(total, INFINITY);
        }
    }
}

}  // namespace
