#include "engine/LevelLog.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

// log10_approx: s = 2^k * m with m in [1, 2). The top seven bits of m pick a
// row {c, -ln c} with c near 1/m, a short binary fraction, so z = m * c - 1 is
// small (|z| < 2^-7) and
//     ln s = k ln 2 - ln c + ln(1 + z),
// ln(1 + z) by its series to z^7 (the rest is below |z|^8 / 8 < 2^-52 |z|).
// Two rows are special so that the result near s = 1 has a small relative
// error, not merely a small absolute one: row 0 has c = 1 (z = m - 1, exact)
// and row 127 has c = 1/2 and -ln c the same double as the ln 2 constant (for
// s just below 1, k = -1, k ln 2 - ln c is exactly 0 and z = m/2 - 1 is
// exact). There ln s is the series alone: relative error below 2^-50.
// Elsewhere |ln s| > 0.0039 (the least is for s just below 1 - 2^-8, in row
// 126 with k = -1), while the absolute error (-ln c and ln 2 rounded to
// nearest, m * c rounded, k ln 2 rounded, three additions) stays below
// 5 * 2^-53 * (|ln s| + 1): relative, below 2^-42.5. Multiplying by 1/ln 10
// adds less than 2^-52. So the relative error is below LOG10_APPROX_ERROR,
// 2^-42.
//
// level_of_total: the level is Y = log10(s), s = sqrt(total / n) with the
// division and the root each rounded (relative errors d1, d2 below 2^-53), so
//     Y = (log10(total) - log10(n)) / 2 + log10(1 + d1) / 2 + log10(1 + d2).
// y = (log10_approx(total) - log10(n) rounded) / 2 is within
//     2^-43 |log10 total| + 2^-53 (|y| + 2)
// of Y; libm's log10 adds at most 2 ulp (2^-51 |y|) on its way to the double
// that is rounded to float. Rounding to float is monotonic: where y -+ m,
// m = 2^-41 (|log10_approx(total)| + 2), both round to one float, libm's
// double lies between them and rounds to that same float. Where they round
// apart (one value in about 1000 for quiet blocks, fewer for louder ones),
// the plain formula is computed. A total equal to n is 0 exactly (silence).
// Neither the division nor the root is on the way to the usual result.

namespace {

struct LogRow {
    double c;
    double minus_ln_c;
};

// c: 1/(1 + (i + 1/2) / 128) to nine bits after the point, except rows 0 and
// 127 (above); -ln c rounded to the nearest double from a 50-digit value.
constexpr LogRow LOG_ROWS[128] = {
    {0x1p+0, 0x0p+0},
    {0x1.fap-1, 0x1.82448a388a2aap-7},
    {0x1.f6p-1, 0x1.432a925980cc1p-6},
    {0x1.f2p-1, 0x1.c63d2ec14aaf2p-6},
    {0x1.efp-1, 0x1.149e3e4005a8dp-5},
    {0x1.ebp-1, 0x1.5715c4c03ceefp-5},
    {0x1.e7p-1, 0x1.9a187b573de7cp-5},
    {0x1.e4p-1, 0x1.ccb73cdddb2ccp-5},
    {0x1.ep-1, 0x1.08598b59e3a07p-4},
    {0x1.ddp-1, 0x1.2207b5c78549ep-4},
    {0x1.d9p-1, 0x1.4485e03dbdfadp-4},
    {0x1.d6p-1, 0x1.5e95a4d9791cbp-4},
    {0x1.d2p-1, 0x1.8197e2f40e3fp-4},
    {0x1.cfp-1, 0x1.9c0c32d4d2548p-4},
    {0x1.ccp-1, 0x1.b6ac88dad5b1cp-4},
    {0x1.c9p-1, 0x1.d179788219364p-4},
    {0x1.c6p-1, 0x1.ec739830a112p-4},
    {0x1.c2p-1, 0x1.08598b59e3a07p-3},
    {0x1.bfp-1, 0x1.160c8024b27b1p-3},
    {0x1.bcp-1, 0x1.23d712a49c202p-3},
    {0x1.b9p-1, 0x1.31b994d3a4f85p-3},
    {0x1.b6p-1, 0x1.3fb45a59928ccp-3},
    {0x1.b3p-1, 0x1.4dc7b897bc1c8p-3},
    {0x1.b1p-1, 0x1.5737cc9018cddp-3},
    {0x1.aep-1, 0x1.6574ebe8c133ap-3},
    {0x1.abp-1, 0x1.73cb9074fd14dp-3},
    {0x1.a8p-1, 0x1.823c16551a3c2p-3},
    {0x1.a5p-1, 0x1.90c6db9fcbcd9p-3},
    {0x1.a3p-1, 0x1.9a8778debaa38p-3},
    {0x1.ap-1, 0x1.a93ed3c8ad9e3p-3},
    {0x1.9dp-1, 0x1.b811730b823d2p-3},
    {0x1.9bp-1, 0x1.c2028ab17f9b4p-3},
    {0x1.98p-1, 0x1.d1037f2655e7bp-3},
    {0x1.96p-1, 0x1.db13db0d4894p-3},
    {0x1.93p-1, 0x1.ea4449f04aaf5p-3},
    {0x1.91p-1, 0x1.f474b134df229p-3},
    {0x1.8ep-1, 0x1.01eae5626c691p-2},
    {0x1.8cp-1, 0x1.07138604d5862p-2},
    {0x1.8ap-1, 0x1.0c42d676162e3p-2},
    {0x1.87p-1, 0x1.14167ef367783p-2},
    {0x1.85p-1, 0x1.1956d3b9bc2fap-2},
    {0x1.83p-1, 0x1.1e9e1678899f4p-2},
    {0x1.8p-1, 0x1.269621134db92p-2},
    {0x1.7ep-1, 0x1.2bef07cdc9354p-2},
    {0x1.7cp-1, 0x1.314f1e1d35ce4p-2},
    {0x1.7ap-1, 0x1.36b6776be1117p-2},
    {0x1.78p-1, 0x1.3c25277333184p-2},
    {0x1.75p-1, 0x1.44591e0539f49p-2},
    {0x1.73p-1, 0x1.49da7f3bcc41fp-2},
    {0x1.71p-1, 0x1.4f637ebba981p-2},
    {0x1.6fp-1, 0x1.54f431b7be1a9p-2},
    {0x1.6dp-1, 0x1.5a8cadbbedfa1p-2},
    {0x1.6bp-1, 0x1.602d08af091ecp-2},
    {0x1.69p-1, 0x1.65d558d4ce00bp-2},
    {0x1.67p-1, 0x1.6b85b4cffa3fdp-2},
    {0x1.65p-1, 0x1.713e33a46a17cp-2},
    {0x1.63p-1, 0x1.76feecb947175p-2},
    {0x1.61p-1, 0x1.7cc7f7db46a0ep-2},
    {0x1.5fp-1, 0x1.82996d3ef8bcbp-2},
    {0x1.5ep-1, 0x1.85855776dcbfbp-2},
    {0x1.5cp-1, 0x1.8b639a88b2df5p-2},
    {0x1.5ap-1, 0x1.914a8635bf68ap-2},
    {0x1.58p-1, 0x1.973a3431356aep-2},
    {0x1.56p-1, 0x1.9d32bea15ed3bp-2},
    {0x1.54p-1, 0x1.a33440224fa79p-2},
    {0x1.53p-1, 0x1.a63865fabd0ecp-2},
    {0x1.51p-1, 0x1.ac478d020506fp-2},
    {0x1.4fp-1, 0x1.b25fefb60cb2ep-2},
    {0x1.4ep-1, 0x1.b56fa04462909p-2},
    {0x1.4cp-1, 0x1.bb9611b80e2fbp-2},
    {0x1.4ap-1, 0x1.c1c60693fa39ep-2},
    {0x1.49p-1, 0x1.c4e19b84723c2p-2},
    {0x1.47p-1, 0x1.cb200d2ceb643p-2},
    {0x1.45p-1, 0x1.d1684d49f46aep-2},
    {0x1.44p-1, 0x1.d490246defa6bp-2},
    {0x1.42p-1, 0x1.dae75484c9616p-2},
    {0x1.4p-1, 0x1.e148a1a2726cep-2},
    {0x1.3fp-1, 0x1.e47d1d32e677ep-2},
    {0x1.3dp-1, 0x1.eaedd2eac990cp-2},
    {0x1.3cp-1, 0x1.ee2a156b413e5p-2},
    {0x1.3ap-1, 0x1.f4aa7ee03192dp-2},
    {0x1.39p-1, 0x1.f7eeae6b5761dp-2},
    {0x1.37p-1, 0x1.fe7f18eb03d3ep-2},
    {0x1.36p-1, 0x1.00e5ae5b207abp-1},
    {0x1.34p-1, 0x1.04360be7603adp-1},
    {0x1.33p-1, 0x1.05e04c1aa2c06p-1},
    {0x1.32p-1, 0x1.078bf0533c568p-1},
    {0x1.3p-1, 0x1.0ae76e2d054fap-1},
    {0x1.2fp-1, 0x1.0c974c89431cep-1},
    {0x1.2dp-1, 0x1.0ffb54213a476p-1},
    {0x1.2cp-1, 0x1.11af823c75aa8p-1},
    {0x1.2bp-1, 0x1.1365252bf0865p-1},
    {0x1.29p-1, 0x1.16d4d38c119fap-1},
    {0x1.28p-1, 0x1.188ee40f23ca6p-1},
    {0x1.27p-1, 0x1.1a4a738b7a33cp-1},
    {0x1.25p-1, 0x1.1dc619de06944p-1},
    {0x1.24p-1, 0x1.1f8635fc61659p-1},
    {0x1.23p-1, 0x1.2147dba47a394p-1},
    {0x1.21p-1, 0x1.24cfce6f80d9ap-1},
    {0x1.2p-1, 0x1.269621134db92p-1},
    {0x1.1fp-1, 0x1.285e0842ca384p-1},
    {0x1.1ep-1, 0x1.2a2786d0ec107p-1},
    {0x1.1cp-1, 0x1.2dbf557b0df43p-1},
    {0x1.1bp-1, 0x1.2f8dab636337ap-1},
    {0x1.1ap-1, 0x1.315da4434068bp-1},
    {0x1.19p-1, 0x1.332f4314ad796p-1},
    {0x1.17p-1, 0x1.36d77e9d34fd7p-1},
    {0x1.16p-1, 0x1.38ae2171976e7p-1},
    {0x1.15p-1, 0x1.3a86767257111p-1},
    {0x1.14p-1, 0x1.3c6080c36bfb5p-1},
    {0x1.13p-1, 0x1.3e3c43918f76cp-1},
    {0x1.12p-1, 0x1.4019c2125ca93p-1},
    {0x1.1p-1, 0x1.43d9ff2f923c5p-1},
    {0x1.0fp-1, 0x1.45bcc464c893ap-1},
    {0x1.0ep-1, 0x1.47a1527e8a2d3p-1},
    {0x1.0dp-1, 0x1.4987ace0dabbp-1},
    {0x1.0cp-1, 0x1.4b6fd6f970c1fp-1},
    {0x1.0bp-1, 0x1.4d59d43fdaba2p-1},
    {0x1.0ap-1, 0x1.4f45a835a4e19p-1},
    {0x1.09p-1, 0x1.513356667fc57p-1},
    {0x1.08p-1, 0x1.5322e26867857p-1},
    {0x1.07p-1, 0x1.55144fdbcbd62p-1},
    {0x1.06p-1, 0x1.5707a26bb8c66p-1},
    {0x1.05p-1, 0x1.58fcddce004c4p-1},
    {0x1.04p-1, 0x1.5af405c3649ep-1},
    {0x1.03p-1, 0x1.5ced1e17c35c5p-1},
    {0x1.02p-1, 0x1.5ee82aa24192p-1},
    {0x1p-1, 0x1.62e42fefa39efp-1},
};

constexpr double LN_2 = 0x1.62e42fefa39efp-1;
constexpr double ONE_OVER_LN_10 = 0x1.bcb7b1526e50ep-2;
constexpr double CHECK_MARGIN = 0x1p-41;

// log10(n) rounded to the nearest double, n = 0..25 (0 unused).
constexpr double LOG10_OF_COUNT[26] = {
    0.0,
    0x0p+0,
    0x1.34413509f79ffp-2,
    0x1.e8927964fd5fdp-2,
    0x1.34413509f79ffp-1,
    0x1.65df657b04301p-1,
    0x1.8e69d7377a7fep-1,
    0x1.b0b0b0b78cc3fp-1,
    0x1.ce61cf8ef36fep-1,
    0x1.e8927964fd5fdp-1,
    0x1p+0,
    0x1.0a98b6050c56fp+0,
    0x1.144538de3b27fp+0,
    0x1.1d2b643bc124fp+0,
    0x1.2568a59e4449fp+0,
    0x1.2d145116c17p+0,
    0x1.34413509f79ffp+0,
    0x1.3afeb354b7d97p+0,
    0x1.415989f4fc97ep+0,
    0x1.475c655fbc11p+0,
    0x1.4d104d427de8p+0,
    0x1.527cf6b505b9fp+0,
    0x1.57a903478a3eep+0,
    0x1.5c9a3209bf97fp+0,
    0x1.61558620b90fep+0,
    0x1.65df657b04301p+0,
};

float plain_level(double total, int32_t n) {
    return static_cast<float>(std::log10(std::sqrt(total / n)));
}

constexpr uint64_t MANTISSA_BITS = (uint64_t{1} << 52) - 1;
constexpr uint64_t EXPONENT_OF_ONE = uint64_t{1023} << 52;

}  // namespace

double log10_approx(double s) {
    const uint64_t bits = std::bit_cast<uint64_t>(s);
    const int k = static_cast<int>(bits >> 52) - 1023;
    const LogRow& row = LOG_ROWS[(bits >> 45) & 127];
    const double m = std::bit_cast<double>((bits & MANTISSA_BITS) | EXPONENT_OF_ONE);
    const double z = m * row.c - 1.0;
    // ln(1 + z) = z + z^2 q(z), q evaluated in pairs to keep the chain short.
    const double z2 = z * z;
    const double q01 = -1.0 / 2 + z * (1.0 / 3);
    const double q23 = -1.0 / 4 + z * (1.0 / 5);
    const double q45 = -1.0 / 6 + z * (1.0 / 7);
    const double q = q01 + z2 * (q23 + z2 * q45);
    const double ln_s = (k * LN_2 + row.minus_ln_c) + (z + z2 * q);
    return ln_s * ONE_OVER_LN_10;
}

float level_of_total(double total, int32_t n) {
    // Zero, negatives, subnormals, infinities and NaN take the plain way.
    if (!(total >= DBL_MIN && total <= DBL_MAX) || n < 1 || n > 25)
        return plain_level(total, n);
    if (total == n)
        return 0.0f;
    const double log_total = log10_approx(total);
    const double y = 0.5 * (log_total - LOG10_OF_COUNT[n]);
    const double margin = CHECK_MARGIN * (std::fabs(log_total) + 2.0);
    const float low = static_cast<float>(y - margin);
    if (low == static_cast<float>(y + margin))
        return low;
    return plain_level(total, n);
}
