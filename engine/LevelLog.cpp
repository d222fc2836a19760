#include "engine/LevelLog.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>

// half_log10_approx: s = 2^k * m with m in [1, 2). The top seven bits of m
// pick a row {c, log10(1/c) / 2} with c near 1/m, a short binary fraction, so
// z = m * c - 1 is small (|z| <= 2^-7) and
//     log10(s) / 2 = k log10(2) / 2 + log10(1/c) / 2 + A ln(1 + z),
// A = 1 / (2 ln 10), A ln(1 + z) by its series to z^5 with the coefficients
// scaled by A beforehand. The rest of the series is below
// A |z|^6 / 6 / (1 - |z|) < 2^-46.7. The other errors are roundings: m * c
// (at most 2^-53, so z is off by that much, which moves the result by less
// than 2^-55), the table's and the constants' values (each to the nearest
// double), k log10(2) / 2, the series' few products and sums, and the two
// additions at the end; together below 2^-51 (|log10 s| + 1). So the result
// is within HALF_LOG10_APPROX_ERROR (|log10 s| + 1) of log10(s) / 2, an
// absolute bound, which is what the rounding check below needs. The chain
// after the table is short on purpose: z, then three products and three sums
// in Estrin's order, then the sum with the row's part, computed meanwhile.
//
// level_of_total: the level is Y = log10(s), s = sqrt(total / n) with the
// division and the root each rounded (relative errors d1, d2 below 2^-53), so
//     Y = (log10(total) - log10(n)) / 2 + log10(1 + d1) / 2 + log10(1 + d2).
// y = half_log10_approx(total) - log10(n) / 2 (rounded) is within
//     2^-46 (|log10 total| + 1) + 2^-53 (|y| + 2)
// of Y; libm's log10 adds at most 2 ulp (2^-51 |y|) on its way to the double
// that is rounded to float. Rounding to float is monotonic: where y -+ m,
// m = 2^-41 (|log10(total)| + 2), both round to one float, libm's double lies
// between them and rounds to that same float, which is y's own float. The
// bound on |log10(total)| comes from k alone, (|k| + 1) log10(2), so the
// margin is ready before y is. Where they round apart (one value in about
// 1000 for quiet blocks, fewer for louder ones), the plain formula is
// computed. A total equal to n is 0 exactly (silence). Neither the division
// nor the root is on the way to the usual result.

namespace {

struct LogRow {
    double c;
    double half_log10_of_inverse;  // log10(1 / c) / 2
};

// c: 1/(1 + (i + 1/2) / 128) to nine bits after the point, except row 0
// (c = 1, so z = m - 1 exactly) and row 127 (c = 1/2, whose second value is
// the same double as HALF_LOG10_2, so that for s just below 1 the row's part
// and k's cancel exactly); log10(1 / c) / 2 rounded to the nearest double
// from a 60-digit value.
constexpr LogRow LOG_ROWS[128] = {
    {0x1p+0, 0x0p+0},
    {0x1.fap-1, 0x1.4f8205235102dp-9},
    {0x1.f6p-1, 0x1.18b2dc8d2bb91p-8},
    {0x1.f2p-1, 0x1.8a8c06bb1d2f4p-8},
    {0x1.efp-1, 0x1.e088f0b004827p-8},
    {0x1.ebp-1, 0x1.29fff7b8ca79dp-7},
    {0x1.e7p-1, 0x1.64345cbd3a491p-7},
    {0x1.e4p-1, 0x1.902c31d62a843p-7},
    {0x1.ep-1, 0x1.cb38fccd8bfdbp-7},
    {0x1.ddp-1, 0x1.f7d57badb4ee8p-7},
    {0x1.d9p-1, 0x1.19e086b3b8333p-6},
    {0x1.d6p-1, 0x1.30838cdc2fbfdp-6},
    {0x1.d2p-1, 0x1.4eec0e2458f30p-6},
    {0x1.cfp-1, 0x1.65e6692547c4ep-6},
    {0x1.ccp-1, 0x1.7d070145f4fd7p-6},
    {0x1.c9p-1, 0x1.944e56a0d3450p-6},
    {0x1.c6p-1, 0x1.abbcebd84fca0p-6},
    {0x1.c2p-1, 0x1.cb38fccd8bfdbp-6},
    {0x1.bfp-1, 0x1.e30531c76c34ap-6},
    {0x1.bcp-1, 0x1.fafa6d397efdbp-6},
    {0x1.b9p-1, 0x1.098c9ec61b3ffp-5},
    {0x1.b6p-1, 0x1.15b11a094a1aap-5},
    {0x1.b3p-1, 0x1.21eaf28f57941p-5},
    {0x1.b1p-1, 0x1.2a1d86b49f1e2p-5},
    {0x1.aep-1, 0x1.367ba3aaa1883p-5},
    {0x1.abp-1, 0x1.42efeb4b506e9p-5},
    {0x1.a8p-1, 0x1.4f7aad9bbcbafp-5},
    {0x1.a5p-1, 0x1.5c1c3c5557799p-5},
    {0x1.a3p-1, 0x1.6494c46ac6e4dp-5},
    {0x1.ap-1, 0x1.715d0ce367afcp-5},
    {0x1.9dp-1, 0x1.7e3d04697b704p-5},
    {0x1.9bp-1, 0x1.86dfa808d36a0p-5},
    {0x1.98p-1, 0x1.93e7de0fc3e80p-5},
    {0x1.96p-1, 0x1.9ca5aa1729f45p-5},
    {0x1.93p-1, 0x1.a9d71d5258484p-5},
    {0x1.91p-1, 0x1.b2b0beb419ad0p-5},
    {0x1.8ep-1, 0x1.c00c7767225cbp-5},
    {0x1.8cp-1, 0x1.c902a19e65111p-5},
    {0x1.8ap-1, 0x1.d204698cb42bdp-5},
    {0x1.87p-1, 0x1.df9d1f7f5b674p-5},
    {0x1.85p-1, 0x1.e8bc77271b97ap-5},
    {0x1.83p-1, 0x1.f1e7d882b689ap-5},
    {0x1.8p-1, 0x1.ffbfc2bbc7803p-5},
    {0x1.7ep-1, 0x1.0484e4942aa43p-4},
    {0x1.7cp-1, 0x1.093025a19976cp-4},
    {0x1.7ap-1, 0x1.0de1b56356b04p-4},
    {0x1.78p-1, 0x1.1299a4fb3e306p-4},
    {0x1.75p-1, 0x1.19b9a637ca295p-4},
    {0x1.73p-1, 0x1.1e81d22b790d4p-4},
    {0x1.71p-1, 0x1.23509c1e6d937p-4},
    {0x1.6fp-1, 0x1.2826167a6bc9cp-4},
    {0x1.6dp-1, 0x1.2d0253f67e4cbp-4},
    {0x1.6bp-1, 0x1.31e56798a910ap-4},
    {0x1.69p-1, 0x1.36cf64b7a82e6p-4},
    {0x1.67p-1, 0x1.3bc05efcbb185p-4},
    {0x1.65p-1, 0x1.40b86a657ca3dp-4},
    {0x1.63p-1, 0x1.45b79b45c8551p-4},
    {0x1.61p-1, 0x1.4abe0649ad606p-4},
    {0x1.5fp-1, 0x1.4fcbc0776fd85p-4},
    {0x1.5ep-1, 0x1.525561e9256eep-4},
    {0x1.5cp-1, 0x1.576e3b0bde0a7p-4},
    {0x1.5ap-1, 0x1.5c8e998072fe2p-4},
    {0x1.58p-1, 0x1.61b6939983048p-4},
    {0x1.56p-1, 0x1.66e6400da3f77p-4},
    {0x1.54p-1, 0x1.6c1db5f9bb336p-4},
    {0x1.53p-1, 0x1.6ebc63d25c53bp-4},
    {0x1.51p-1, 0x1.73ffb42e5690ap-4},
    {0x1.4fp-1, 0x1.794b099a25e7cp-4},
    {0x1.4ep-1, 0x1.7bf3bde099f30p-4},
    {0x1.4cp-1, 0x1.814b4921bd52bp-4},
    {0x1.4ap-1, 0x1.86ab17c10bc7fp-4},
    {0x1.49p-1, 0x1.895e2058d8e03p-4},
    {0x1.47p-1, 0x1.8eca8464294b9p-4},
    {0x1.45p-1, 0x1.943f6cfd3e96fp-4},
    {0x1.44p-1, 0x1.96fd1b639fc09p-4},
    {0x1.42p-1, 0x1.9c7efd734a2f9p-4},
    {0x1.4p-1, 0x1.a209a84fbcff8p-4},
    {0x1.3fp-1, 0x1.a4d251d554928p-4},
    {0x1.3dp-1, 0x1.aa6a5eeebefe3p-4},
    {0x1.3cp-1, 0x1.ad39c9c2c6080p-4},
    {0x1.3ap-1, 0x1.b2df7a5c50299p-4},
    {0x1.39p-1, 0x1.b5b5c797923e8p-4},
    {0x1.37p-1, 0x1.bb695ed655c7dp-4},
    {0x1.36p-1, 0x1.be46b087354bcp-4},
    {0x1.34p-1, 0x1.c4087384f4f80p-4},
    {0x1.33p-1, 0x1.c6ececb9009ffp-4},
    {0x1.32p-1, 0x1.c9d3d065c5b42p-4},
    {0x1.3p-1, 0x1.cfa8e765cbb72p-4},
    {0x1.2fp-1, 0x1.d29722f0dea45p-4},
    {0x1.2dp-1, 0x1.d87b0ef71db45p-4},
    {0x1.2cp-1, 0x1.db70c7e96e7f3p-4},
    {0x1.2bp-1, 0x1.de6908876357ap-4},
    {0x1.29p-1, 0x1.e461322d1648ap-4},
    {0x1.28p-1, 0x1.e76124046b3f3p-4},
    {0x1.27p-1, 0x1.ea63af26e007cp-4},
    {0x1.25p-1, 0x1.f070a36b8d9c1p-4},
    {0x1.24p-1, 0x1.f37b15bab08d1p-4},
    {0x1.23p-1, 0x1.f68833af1b180p-4},
    {0x1.21p-1, 0x1.fcaa8567eba7ap-4},
    {0x1.2p-1, 0x1.ffbfc2bbc7803p-4},
    {0x1.1fp-1, 0x1.016bdf6a18017p-3},
    {0x1.1ep-1, 0x1.02f93f4c87101p-3},
    {0x1.1cp-1, 0x1.06182e84fd4acp-3},
    {0x1.1bp-1, 0x1.07a9c2e44ae7ep-3},
    {0x1.1ap-1, 0x1.093cc32c90f84p-3},
    {0x1.19p-1, 0x1.0ad131f3b3c55p-3},
    {0x1.17p-1, 0x1.0dfe65799fe64p-3},
    {0x1.16p-1, 0x1.0f972f87ff3d6p-3},
    {0x1.15p-1, 0x1.113172b49c9f0p-3},
    {0x1.14p-1, 0x1.12cd31b9c99ffp-3},
    {0x1.13p-1, 0x1.146a6f597283ap-3},
    {0x1.12p-1, 0x1.16092e5d3a9a6p-3},
    {0x1.1p-1, 0x1.194b3bdef6b9ep-3},
    {0x1.0fp-1, 0x1.1aee9017cb450p-3},
    {0x1.0ep-1, 0x1.1c93712abc7ffp-3},
    {0x1.0dp-1, 0x1.1e39e209bd0b0p-3},
    {0x1.0cp-1, 0x1.1fe1e5af2c141p-3},
    {0x1.0bp-1, 0x1.218b7f1df5962p-3},
    {0x1.0ap-1, 0x1.2336b161b3337p-3},
    {0x1.09p-1, 0x1.24e37f8ecdae8p-3},
    {0x1.08p-1, 0x1.2691ecc29f042p-3},
    {0x1.07p-1, 0x1.2841fc23952c9p-3},
    {0x1.06p-1, 0x1.29f3b0e15584bp-3},
    {0x1.05p-1, 0x1.2ba70e34e0e54p-3},
    {0x1.04p-1, 0x1.2d5c1760b86bbp-3},
    {0x1.03p-1, 0x1.2f12cfb102f78p-3},
    {0x1.02p-1, 0x1.30cb3a7bb3625p-3},
    {0x1p-1, 0x1.34413509f79ffp-3},
};

constexpr double HALF_LOG10_2 = 0x1.34413509f79ffp-3;
// 1 / (2 ln 10) times the series' coefficients 1, -1/2, 1/3, -1/4, 1/5.
constexpr double A1 = 0x1.bcb7b1526e50ep-3;
constexpr double A2 = -0x1.bcb7b1526e50ep-4;
constexpr double A3 = 0x1.287a7636f435fp-4;
constexpr double A4 = -0x1.bcb7b1526e50ep-5;
constexpr double A5 = 0x1.63c62775250d8p-5;
constexpr double CHECK_MARGIN = 0x1p-41;
constexpr double LOG10_2_ABOVE = 0.30103;  // log10(2) rounded up

// log10(n) / 2 rounded to the nearest double, n = 0..25 (0 unused).
constexpr double HALF_LOG10_OF_COUNT[26] = {
    0.0,
    0x0p+0,
    0x1.34413509f79ffp-3,
    0x1.e8927964fd5fdp-3,
    0x1.34413509f79ffp-2,
    0x1.65df657b04301p-2,
    0x1.8e69d7377a7fep-2,
    0x1.b0b0b0b78cc3fp-2,
    0x1.ce61cf8ef36fep-2,
    0x1.e8927964fd5fdp-2,
    0x1p-1,
    0x1.0a98b6050c56fp-1,
    0x1.144538de3b27fp-1,
    0x1.1d2b643bc124fp-1,
    0x1.2568a59e4449fp-1,
    0x1.2d145116c1700p-1,
    0x1.34413509f79ffp-1,
    0x1.3afeb354b7d97p-1,
    0x1.415989f4fc97ep-1,
    0x1.475c655fbc110p-1,
    0x1.4d104d427de80p-1,
    0x1.527cf6b505b9fp-1,
    0x1.57a903478a3eep-1,
    0x1.5c9a3209bf97fp-1,
    0x1.61558620b90fep-1,
    0x1.65df657b04301p-1,
};

float plain_level(double total, int32_t n) {
    return static_cast<float>(std::log10(std::sqrt(total / n)));
}

constexpr uint64_t MANTISSA_BITS = (uint64_t{1} << 52) - 1;
constexpr uint64_t EXPONENT_OF_ONE = uint64_t{1023} << 52;

// Inlined into the two-channel step: the chain from the total to its level
// is what a block waits for.
[[gnu::always_inline]] inline double half_log10_of(double s) {
    const uint64_t bits = std::bit_cast<uint64_t>(s);
    const double k = static_cast<int>(bits >> 52) - 1023;
    const LogRow& row = LOG_ROWS[(bits >> 45) & 127];
    const double m = std::bit_cast<double>((bits & MANTISSA_BITS) | EXPONENT_OF_ONE);
    const double z = m * row.c - 1.0;
    const double z2 = z * z;
    const double series = (z * A1 + z2 * (A2 + z * A3)) + (z2 * z2) * (A4 + z * A5);
    return (k * HALF_LOG10_2 + row.half_log10_of_inverse) + series;
}

// Zero, negatives, subnormals, infinities and NaN (any total outside the
// normal doubles), a count outside 1..25, and the totals whose level the
// approximation cannot tell apart from a rounding boundary.
[[gnu::noinline, gnu::cold]] float level_the_long_way(double total, int32_t n) {
    if (total == n && n >= 1)
        return 0.0f;
    return plain_level(total, n);
}

constexpr uint64_t SMALLEST_NORMAL_BITS = std::bit_cast<uint64_t>(DBL_MIN);
constexpr uint64_t NORMAL_RANGE_BITS = std::bit_cast<uint64_t>(DBL_MAX) - SMALLEST_NORMAL_BITS;

[[gnu::always_inline]] inline float level_fast(double total, int32_t n) {
    const uint64_t bits = std::bit_cast<uint64_t>(total);
    const int k = static_cast<int>(bits >> 52) - 1023;
    const double margin = CHECK_MARGIN * (LOG10_2_ABOVE * (std::abs(k) + 1) + 2.0);
    const double y = half_log10_of(total) - HALF_LOG10_OF_COUNT[n];
    const float level = static_cast<float>(y);
    // A total equal to n is silence, exactly 0, whatever y says.
    if (bits - SMALLEST_NORMAL_BITS > NORMAL_RANGE_BITS || total == n ||
        static_cast<float>(y - margin) != static_cast<float>(y + margin)) [[unlikely]]
        return level_the_long_way(total, n);
    return level;
}

}  // namespace

double half_log10_approx(double s) {
    return half_log10_of(s);
}

float level_of_total(double total, int32_t n) {
    if (n < 1 || n > 25)
        return level_the_long_way(total, n);
    return level_fast(total, n);
}

LevelPair levels_of_totals(double left_total, double right_total, int32_t n) {
    if (n < 1 || n > 25)
        return {{level_the_long_way(left_total, n), level_the_long_way(right_total, n)}};
    return {{level_fast(left_total, n), level_fast(right_total, n)}};
}
