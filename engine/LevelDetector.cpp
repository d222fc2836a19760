#include "engine/LevelDetector.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "engine/BlockSums.h"
#include "engine/LevelLog.h"

// The step after the sums works on both channels at once, one per lane of an
// SSE2 register: a lane's division, multiplication, addition and square root
// are the same IEEE operations, in the same order, as the scalar formula in
// LevelDetector.h, so each lane gives the same bits.
//
// The ring's mean is a sum of floats in double, in entry order. Where every
// entry summed is 0 or in [1, 2^24), as for every block at the gains the
// preferences offer (0.1 to 10), each is a multiple of 2^-23 and any sum of up to 25 of them is a
// multiple of 2^-23 below 2^29: 52 significant bits, so every partial sum, in
// any order, is exact and equals the in-order one. Then the total is kept from
// block to block, the replaced entry taken out and the new one added. Anything
// else (another damping, an entry outside that set) is summed in order.

namespace {

constexpr float FULL_SCALE = 32767.0f;
constexpr double SCALE = 9.0;
constexpr double HALF = 0.5;
constexpr double EXACT_ENTRY_LIMIT = 0x1p24;

constinit LevelDetector the_detector;

}  // namespace

LevelDetector& level_detector() {
    return the_detector;
}

MeterLevels LevelDetector::NewData(const int16_t* samples, uint32_t count, int32_t damping,
                                   float gain) {
    const int32_t n = std::clamp<int32_t>(damping, 1, LEVEL_RING_SIZE);
    if (ring_pos >= n)
        ring_pos = 0;

    // The plain loop's single-precision sums, bit for bit.
    float sum[2];
    sum_block(samples, count, sum);

    // x = (sum * gain, a float product) / divisor; the ring holds
    // (9x + 1)^2 as a float. The divisor is full scale times half the frame
    // count, rounded down: 16776704 for 1024.
    const __m128d divisor = _mm_set1_pd(FULL_SCALE * std::floor(count * HALF));
    const __m128d x = _mm_div_pd(_mm_set_pd(sum[1] * gain, sum[0] * gain), divisor);
    const __m128d magnitude = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(SCALE), x), _mm_set1_pd(1.0));
    const __m128 squared = _mm_cvtpd_ps(_mm_mul_pd(magnitude, magnitude));
    __m64* const entry = reinterpret_cast<__m64*>(level_ring[ring_pos]);
    const __m128d replaced = _mm_cvtps_pd(_mm_loadl_pi(_mm_setzero_ps(), entry));
    _mm_storel_pi(entry, squared);
    const __m128d added = _mm_cvtps_pd(squared);

    const __m128d exact_lanes =
        _mm_or_pd(_mm_cmpeq_pd(added, _mm_setzero_pd()),
                  _mm_and_pd(_mm_cmpge_pd(added, _mm_set1_pd(1.0)),
                             _mm_cmplt_pd(added, _mm_set1_pd(EXACT_ENTRY_LIMIT))));
    const uint32_t entry_bit = uint32_t{1} << ring_pos;
    if (_mm_movemask_pd(exact_lanes) == 3)
        inexact_entries &= ~entry_bit;
    else
        inexact_entries |= entry_bit;
    const bool all_exact = (inexact_entries & ((uint32_t{1} << n) - 1)) == 0;

    // A kept total covers entries that were all exact, the replaced one too.
    __m128d total;
    if (total_entries == n && all_exact) {
        total = _mm_add_pd(_mm_sub_pd(_mm_loadu_pd(ring_total), replaced), added);
    } else {
        total = _mm_setzero_pd();
        for (int32_t e = 0; e < n; ++e) {
            const __m128 pair =
                _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(level_ring[e]));
            total = _mm_add_pd(total, _mm_cvtps_pd(pair));
        }
    }
    _mm_storeu_pd(ring_total, total);
    total_entries = all_exact ? n : 0;

    ring_pos += 1;
    if (ring_pos >= n)
        ring_pos = 0;

    const LevelPair levels =
        levels_of_totals(_mm_cvtsd_f64(total), _mm_cvtsd_f64(_mm_unpackhi_pd(total, total)), n);
    return {levels.level[0], levels.level[1]};
}
