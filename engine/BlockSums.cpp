// Block sums, vectorised and exact.
//
// Why integer vector sums give the float loop's result, bit for bit:
//
// 1. Every |x| is an integer from 0 to 32768, and every integer up to 2^24 is
//    a float. While a channel's running sum stays at or below 2^24, no float
//    addition rounds, so the float sum equals the integer sum at every step.
//    The sums only grow, so a sum that is at or below 2^24 at the end of a run
//    of samples was so all along: an integer vector sum of the run, checked
//    once at its end, is the float loop's value.
//
// 2. From 2^24 to 2^25 the floats are the even integers. Adding a sample a to
//    such a sum S gives S + a when a is even; when a is odd, S + a lies
//    halfway between two floats and rounds to the one that is a multiple of 4
//    (the even significand): S + a - 1 or S + a + 1. With S = 2m and
//    t = m + floor(a / 2), the result is S + a + 1 when t is odd, S + a - 1
//    when t is even. After an odd sample S is a multiple of 4 (m even); an
//    even sample adds bit 1 of a to the parity of m. So at an odd sample the
//    parity of t is the XOR of bit 1 of every sample since the previous odd
//    one (this one included), and of bit 1 of S at the start of the run if
//    there was none: a segmented prefix XOR. On 64-bit masks of bit 0 and
//    bit 1 of 32 frames (both channels interleaved, as in memory) that is
//    five shifts, and the run's rounding is 2 * (rounded up) - (odd samples),
//    counted with popcount. This holds while every S + a stays below 2^25,
//    which S + (the run's sum) + (its length) < 2^25 guarantees: each
//    rounding adds at most 1.
//
// 3. In the run where a channel passes 2^24, its samples are added in
//    integers up to the one that passes, that one addition is made in float,
//    and the rest of the run goes through the masks from there. Anything else
//    (sums that may reach 2^25, the last frames that do not fill a run) is
//    added sample by sample in float, from the exact float value reached so
//    far, as the plain loop does.
//
// Once a channel is past 2^24, the runs after are taken together where the
// bound holds for all of them: one integer sum, and the masks of each run,
// whose rounding depends on the run before only through bit 1 of the sum.
//
// A 1024-frame block of music stays below 2^24 (a mean |x| under 16384) and
// costs one pass of integer vector sums. A full-scale block passes 2^24 half
// way and adds its second half through the masks.
#include "engine/BlockSums.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>

namespace {

constexpr uint32_t EXACT_LIMIT = 1u << 24;  // every integer up to here is a float
constexpr uint32_t EVEN_LIMIT = 1u << 25;   // from 2^24 to here the floats are the even integers

// Frames summed at once while both channels stay exact, and frames of one
// rounding run: one bit a sample in 64-bit masks.
constexpr uint32_t PIECE = 256;
constexpr uint32_t RUN = 32;

constexpr uint64_t LEFT_BITS = 0x5555555555555555u;  // the left channel's samples in a run's masks

uint64_t channel_bits(int channel) {
    return channel == 0 ? LEFT_BITS : ~LEFT_BITS;
}

struct RunSums {
    uint32_t sum[2];
    // What the float additions of the chosen samples round onto their sum,
    // for a channel whose running sum lies in [2^24, 2^25) all through them.
    int32_t rounding[2];
};

// For each sample, the XOR of `bits` over its channel's samples from the one
// after the channel's last odd sample before it (or from the run's start) to
// itself: five shift steps over the 32 samples of a channel.
inline uint64_t segment_parity(uint64_t bits, uint64_t odd) {
    // A sample carries on its channel's segment unless the sample before it
    // in the channel (two bits down) was odd.
    uint64_t carries = ~(odd << 2);
    for (int shift = 2; shift <= 32; shift *= 2) {
        bits ^= (bits << shift) & carries;
        carries &= carries << shift;
    }
    return bits;
}

// `odd` and `half` hold bit 0 and bit 1 of each |x| of a run, sample i at bit
// i (the left channel at even bits). Only the samples in `chosen` count;
// `state` holds bit 1 of each channel's sum before its first chosen sample,
// at that sample's bit.
inline void add_rounding(uint64_t odd, uint64_t half, uint64_t chosen, uint64_t state,
                         RunSums& sums) {
    odd &= chosen;
    const uint64_t up = segment_parity((half & chosen) ^ state, odd) & odd;
    for (int channel = 0; channel < 2; ++channel) {
        const uint64_t lane = channel_bits(channel);
        sums.rounding[channel] = 2 * std::popcount(up & lane) - std::popcount(odd & lane);
    }
}

// The rounding of many runs in a row, for channels whose running sums stay in
// [2^24, 2^25) through all of them: the total per channel, and bit 1 of each
// channel's sum between runs (bit 0 left, bit 1 right), which each run's
// rounding depends on.
struct Rounding {
    int32_t total[2];
    uint32_t state;
};

// One run of such a stretch. The scan runs as if bit 1 of the sums were 0
// before the run, so that it depends on no run before; a 1 there turns only
// the first odd sample of the channel the other way. After its last odd
// sample a channel's sum is a multiple of 4, and bit 1 then follows bit 1 of
// the even samples after it; a run without odd samples flips bit 1 once for
// each sample with bit 1 set.
inline void chain_rounding(uint64_t odd, uint64_t half, Rounding& rounding) {
    const uint64_t parity = segment_parity(half, odd);
    const uint64_t up = parity & odd;
    for (int channel = 0; channel < 2; ++channel) {
        const uint64_t lane = channel_bits(channel), odd_here = odd & lane;
        const uint32_t state = (rounding.state >> channel) & 1;
        int32_t total = 2 * std::popcount(up & lane) - std::popcount(odd_here);
        const uint64_t first_odd = odd_here & (0 - odd_here);
        if (state != 0 && odd_here != 0)
            total += (up & first_odd) != 0 ? -2 : 2;
        const int last = 62 + channel;  // the channel's last sample in the run
        const uint32_t after =
            (uint32_t((parity & ~odd) >> last) & 1) ^ (odd_here == 0 ? state : 0);
        rounding.total[channel] += total;
        rounding.state = (rounding.state & ~(1u << channel)) | after << channel;
    }
}

inline uint32_t abs_sample(int16_t sample) {
    return static_cast<uint32_t>(std::abs(int32_t{sample}));
}

// The frames a vector loop left over added to its totals, and the sums out.
inline void finish_abs_sums(const int16_t* s, uint32_t frames, uint32_t left, uint32_t right,
                            uint32_t sums[2]) {
    for (uint32_t frame = 0; frame < frames; ++frame) {
        left += abs_sample(s[2 * frame]);
        right += abs_sample(s[2 * frame + 1]);
    }
    sums[0] = left;
    sums[1] = right;
}

// ---- SSE2, the x86-64 baseline ----

inline __m128i load128(const int16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// |x| of eight samples as unsigned 16-bit lanes (|-32768| is 0x8000).
inline __m128i abs128(__m128i x) {
    return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x));
}

inline uint32_t total128(__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}

// A frame's two |x| as one 32-bit lane read |left| + 65536 |right|: adding
// lanes whole sums the left channel in the low half and the right one above
// it, wrapping. With the right channel's own sum taken out, shifted, what is
// left is the left channel's sum modulo 2^32: exact, as it stays far below.
// One operation a vector fewer than masking each channel out.
inline uint32_t left_of(uint32_t both, uint32_t right) {
    return both - (right << 16);
}

void abs_sums_sse2(const int16_t* s, uint32_t frames, uint32_t sums[2]) {
    __m128i both0 = _mm_setzero_si128(), right0 = both0, both1 = both0, right1 = both0;
    const size_t n = size_t{frames} * 2;
    size_t i = 0;
    {
        __m128i both2 = both0, right2 = both0, both3 = both0, right3 = both0;
        for (; i + 32 <= n; i += 32) {
            const __m128i a = abs128(load128(s + i)), b = abs128(load128(s + i + 8));
            const __m128i c = abs128(load128(s + i + 16)), d = abs128(load128(s + i + 24));
            both0 = _mm_add_epi32(both0, a);
            right0 = _mm_add_epi32(right0, _mm_srli_epi32(a, 16));
            both1 = _mm_add_epi32(both1, b);
            right1 = _mm_add_epi32(right1, _mm_srli_epi32(b, 16));
            both2 = _mm_add_epi32(both2, c);
            right2 = _mm_add_epi32(right2, _mm_srli_epi32(c, 16));
            both3 = _mm_add_epi32(both3, d);
            right3 = _mm_add_epi32(right3, _mm_srli_epi32(d, 16));
        }
        both0 = _mm_add_epi32(both0, both2);
        both1 = _mm_add_epi32(both1, both3);
        right0 = _mm_add_epi32(right0, right2);
        right1 = _mm_add_epi32(right1, right3);
    }
    for (; i + 16 <= n; i += 16) {
        const __m128i a = abs128(load128(s + i)), b = abs128(load128(s + i + 8));
        both0 = _mm_add_epi32(both0, a);
        right0 = _mm_add_epi32(right0, _mm_srli_epi32(a, 16));
        both1 = _mm_add_epi32(both1, b);
        right1 = _mm_add_epi32(right1, _mm_srli_epi32(b, 16));
    }
    const uint32_t right = total128(_mm_add_epi32(right0, right1));
    finish_abs_sums(s + i, (n - i) / 2, left_of(total128(_mm_add_epi32(both0, both1)), right),
                    right, sums);
}

// Bits 0 and 1 of 16 samples (a, then b) into `odd` and `half` from bit
// `at` on: each sample's two bits into a byte, then into the byte's top bit.
inline void low_bits128(__m128i a, __m128i b, int at, uint64_t& odd, uint64_t& half) {
    const __m128i two_bits = _mm_set1_epi16(3);
    const __m128i bytes = _mm_packs_epi16(_mm_and_si128(a, two_bits), _mm_and_si128(b, two_bits));
    odd |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(bytes, 7)))} << at;
    half |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(bytes, 6)))} << at;
}

RunSums run_sums_sse2(const int16_t* s, uint64_t chosen, uint64_t state) {
    const __m128i low = _mm_set1_epi32(0xFFFF);
    __m128i left = _mm_setzero_si128(), right = left;
    uint64_t odd = 0, half = 0;
    for (int k = 0; k < 4; ++k) {  // 16 samples a step
        const __m128i a = abs128(load128(s + 16 * k)), b = abs128(load128(s + 16 * k + 8));
        left = _mm_add_epi32(left, _mm_add_epi32(_mm_and_si128(a, low), _mm_and_si128(b, low)));
        right = _mm_add_epi32(right, _mm_add_epi32(_mm_srli_epi32(a, 16), _mm_srli_epi32(b, 16)));
        low_bits128(a, b, 16 * k, odd, half);
    }
    RunSums sums{{total128(left), total128(right)}, {0, 0}};
    add_rounding(odd, half, chosen, state, sums);
    return sums;
}

void rounding_of_runs_sse2(const int16_t* s, uint32_t runs, Rounding& total) {
    Rounding rounding = total;  // in registers through the loop
    for (uint32_t run = 0; run < runs; ++run, s += 2 * RUN) {
        uint64_t odd = 0, half = 0;
        for (int k = 0; k < 4; ++k)
            low_bits128(abs128(load128(s + 16 * k)), abs128(load128(s + 16 * k + 8)), 16 * k, odd,
                        half);
        chain_rounding(odd, half, rounding);
    }
    total = rounding;
}

// ---- AVX2, where the CPU has it ----

[[gnu::target("avx2")]] inline __m256i abs256(const int16_t* p) {
    return _mm256_abs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

[[gnu::target("avx2")]] inline uint32_t total256(__m256i v) {
    return total128(_mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

[[gnu::target("avx2")]] void abs_sums_avx2(const int16_t* s, uint32_t frames, uint32_t sums[2]) {
    __m256i both0 = _mm256_setzero_si256(), right0 = both0, both1 = both0, right1 = both0;
    const size_t n = size_t{frames} * 2;
    size_t i = 0;
    {
        __m256i both2 = both0, right2 = both0, both3 = both0, right3 = both0;
        for (; i + 64 <= n; i += 64) {
            const __m256i a = abs256(s + i), b = abs256(s + i + 16);
            const __m256i c = abs256(s + i + 32), d = abs256(s + i + 48);
            both0 = _mm256_add_epi32(both0, a);
            right0 = _mm256_add_epi32(right0, _mm256_srli_epi32(a, 16));
            both1 = _mm256_add_epi32(both1, b);
            right1 = _mm256_add_epi32(right1, _mm256_srli_epi32(b, 16));
            both2 = _mm256_add_epi32(both2, c);
            right2 = _mm256_add_epi32(right2, _mm256_srli_epi32(c, 16));
            both3 = _mm256_add_epi32(both3, d);
            right3 = _mm256_add_epi32(right3, _mm256_srli_epi32(d, 16));
        }
        both0 = _mm256_add_epi32(both0, both2);
        both1 = _mm256_add_epi32(both1, both3);
        right0 = _mm256_add_epi32(right0, right2);
        right1 = _mm256_add_epi32(right1, right3);
    }
    for (; i + 32 <= n; i += 32) {
        const __m256i a = abs256(s + i), b = abs256(s + i + 16);
        both0 = _mm256_add_epi32(both0, a);
        right0 = _mm256_add_epi32(right0, _mm256_srli_epi32(a, 16));
        both1 = _mm256_add_epi32(both1, b);
        right1 = _mm256_add_epi32(right1, _mm256_srli_epi32(b, 16));
    }
    if (i + 16 <= n) {
        const __m256i a = abs256(s + i);
        both0 = _mm256_add_epi32(both0, a);
        right0 = _mm256_add_epi32(right0, _mm256_srli_epi32(a, 16));
        i += 16;
    }
    const uint32_t right = total256(_mm256_add_epi32(right0, right1));
    finish_abs_sums(s + i, (n - i) / 2, left_of(total256(_mm256_add_epi32(both0, both1)), right),
                    right, sums);
}

// The low bits of 32 samples of a and of b, one byte each, in sample order
// (packs works within 128-bit lanes; the permute puts the quarters back).
[[gnu::target("avx2")]] inline __m256i low_bits256(__m256i a, __m256i b) {
    const __m256i two_bits = _mm256_set1_epi16(3);
    const __m256i packed =
        _mm256_packs_epi16(_mm256_and_si256(a, two_bits), _mm256_and_si256(b, two_bits));
    return _mm256_permute4x64_epi64(packed, 0xD8);
}

// Bit `Bit` of each byte of two such vectors, 64 samples in order.
template <int Bit>
[[gnu::target("avx2")]] inline uint64_t top_bits256(__m256i first, __m256i second) {
    const uint32_t low =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(first, 7 - Bit)));
    const uint32_t high =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(second, 7 - Bit)));
    return uint64_t{low} | uint64_t{high} << 32;
}

[[gnu::target("avx2")]] RunSums run_sums_avx2(const int16_t* s, uint64_t chosen, uint64_t state) {
    const __m256i low = _mm256_set1_epi32(0xFFFF);
    const __m256i a = abs256(s), b = abs256(s + 16), c = abs256(s + 32), d = abs256(s + 48);
    const __m256i left =
        _mm256_add_epi32(_mm256_add_epi32(_mm256_and_si256(a, low), _mm256_and_si256(b, low)),
                         _mm256_add_epi32(_mm256_and_si256(c, low), _mm256_and_si256(d, low)));
    const __m256i right =
        _mm256_add_epi32(_mm256_add_epi32(_mm256_srli_epi32(a, 16), _mm256_srli_epi32(b, 16)),
                         _mm256_add_epi32(_mm256_srli_epi32(c, 16), _mm256_srli_epi32(d, 16)));
    const __m256i first = low_bits256(a, b), second = low_bits256(c, d);
    RunSums sums{{total256(left), total256(right)}, {0, 0}};
    add_rounding(top_bits256<0>(first, second), top_bits256<1>(first, second), chosen, state, sums);
    return sums;
}

[[gnu::target("avx2")]] void rounding_of_runs_avx2(const int16_t* s, uint32_t runs,
                                                   Rounding& total) {
    Rounding rounding = total;
    for (uint32_t run = 0; run < runs; ++run, s += 2 * RUN) {
        const __m256i first = low_bits256(abs256(s), abs256(s + 16));
        const __m256i second = low_bits256(abs256(s + 32), abs256(s + 48));
        chain_rounding(top_bits256<0>(first, second), top_bits256<1>(first, second), rounding);
    }
    total = rounding;
}

// ---- the walk over a block, shared by both ----

struct Kernels {
    void (*abs_sums)(const int16_t* samples, uint32_t frames, uint32_t sums[2]);
    RunSums (*run_sums)(const int16_t* samples, uint64_t chosen, uint64_t state);
    void (*rounding_of_runs)(const int16_t* samples, uint32_t runs, Rounding& rounding);
};

constexpr Kernels SSE2_KERNELS{abs_sums_sse2, run_sums_sse2, rounding_of_runs_sse2};
constexpr Kernels AVX2_KERNELS{abs_sums_avx2, run_sums_avx2, rounding_of_runs_avx2};

// The plain loop from running sums, both channels at once (two independent
// chains of additions: the second one costs next to nothing).
void add_in_float(const int16_t* samples, uint32_t frames, float sums[2]) {
    for (uint32_t frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < 2; ++channel)
            sums[channel] +=
                static_cast<float>(std::abs(int32_t{samples[2 * size_t{frame} + channel]}));
    }
}

// How a run of samples is added to a channel's running sum.
enum class Regime {
    kExact,     // at or below 2^24 by the end of the run: integers
    kRounding,  // in [2^24, 2^25) all through the run: integers and the rounding masks
    kCrossing,  // passes 2^24 within the run, stays below 2^25: both of the above
    kFloat,     // anything else: float additions
};

Regime regime_of(uint32_t sum, uint32_t add) {
    const uint32_t next = sum + add;
    if (next <= EXACT_LIMIT)
        return Regime::kExact;
    if (next + RUN >= EVEN_LIMIT)
        return Regime::kFloat;
    return sum >= EXACT_LIMIT ? Regime::kRounding : Regime::kCrossing;
}

// The running sum after a run in which it passes 2^24: integers up to the
// sample that passes, that one addition in float, the masks after it.
uint32_t add_crossing(const Kernels& kernels, const int16_t* run, int channel, uint32_t sum,
                      uint32_t add) {
    uint32_t frame = 0;
    for (;; ++frame) {
        const uint32_t sample = abs_sample(run[2 * frame + channel]);
        if (sum + sample > EXACT_LIMIT)
            break;
        sum += sample;
        add -= sample;
    }
    const uint32_t sample = abs_sample(run[2 * frame + channel]);
    const uint32_t rounded =
        static_cast<uint32_t>(static_cast<float>(sum) + static_cast<float>(sample));
    add -= sample;
    if (frame + 1 == RUN)
        return rounded;
    const int first = 2 * int(frame + 1) + channel;  // the next sample's bit
    const uint64_t after = channel_bits(channel) & (~uint64_t{0} << first);
    const uint64_t state = uint64_t{(rounded >> 1) & 1} << first;
    return rounded + add + kernels.run_sums(run, after, state).rounding[channel];
}

// Runs at most taken as one stretch: their sums stay far below 2^32.
constexpr uint32_t STRETCH_RUNS = 64;

// Adds `runs` runs at once when each channel provably stays either at or
// below 2^24 or within [2^24, 2^25) through all of them: integer sums, and
// the rounding of the channels past 2^24. Returns false, adding nothing,
// when one might not.
bool add_stretch(const Kernels& kernels, const int16_t* run, uint32_t runs, uint32_t whole[2]) {
    uint32_t sum[2];
    kernels.abs_sums(run, runs * RUN, sum);
    Rounding rounding{{0, 0}, 0};
    for (int channel = 0; channel < 2; ++channel) {
        const uint32_t next = whole[channel] + sum[channel];
        if (next > EXACT_LIMIT && (whole[channel] < EXACT_LIMIT || next + runs * RUN >= EVEN_LIMIT))
            return false;
        rounding.state |= ((whole[channel] >> 1) & 1) << channel;
    }
    kernels.rounding_of_runs(run, runs, rounding);
    for (int channel = 0; channel < 2; ++channel) {
        if (whole[channel] >= EXACT_LIMIT)
            whole[channel] += rounding.total[channel];
        whole[channel] += sum[channel];
    }
    return true;
}

void sum_block_with(const Kernels& kernels, const int16_t* samples, uint32_t count, float sums[2]) {
    // The running sums, integers while they stay below 2^25.
    uint32_t whole[2] = {0, 0};

    uint32_t frame = 0;
    while (frame < count) {
        const uint32_t frames = std::min(PIECE, count - frame);
        uint32_t part[2];
        kernels.abs_sums(samples + 2 * size_t{frame}, frames, part);
        if (whole[0] + part[0] > EXACT_LIMIT || whole[1] + part[1] > EXACT_LIMIT)
            break;  // walked again below, one run at a time
        whole[0] += part[0];
        whole[1] += part[1];
        frame += frames;
    }

    bool beyond = false;          // a sum may pass 2^25: floats to the end
    uint32_t stretch_failed = 0;  // the channels past 2^24 when a stretch last could not be
    for (; count - frame >= RUN && !beyond; frame += RUN) {
        const int16_t* run = samples + 2 * size_t{frame};
        // Once a channel is past 2^24, the rest in stretches where possible.
        const uint32_t past = uint32_t{whole[0] >= EXACT_LIMIT} | uint32_t{whole[1] >= EXACT_LIMIT}
                                                                      << 1;
        if (past != 0 && past != stretch_failed) {
            const uint32_t runs = std::min(STRETCH_RUNS, (count - frame) / RUN);
            if (add_stretch(kernels, run, runs, whole)) {
                frame += (runs - 1) * RUN;  // the loop adds the last run
                continue;
            }
            stretch_failed = past;
        }
        // The masks only for channels already past 2^24.
        uint64_t rounding = 0, state = 0;
        for (int channel = 0; channel < 2; ++channel) {
            if (whole[channel] >= EXACT_LIMIT) {
                rounding |= channel_bits(channel);
                state |= uint64_t{(whole[channel] >> 1) & 1} << channel;
            }
        }
        RunSums add{};
        if (rounding != 0)
            add = kernels.run_sums(run, rounding, state);
        else
            kernels.abs_sums(run, RUN, add.sum);

        const Regime regime[2] = {regime_of(whole[0], add.sum[0]), regime_of(whole[1], add.sum[1])};
        float in_float[2] = {static_cast<float>(whole[0]), static_cast<float>(whole[1])};
        if (regime[0] == Regime::kFloat || regime[1] == Regime::kFloat)
            add_in_float(run, RUN, in_float);
        for (int channel = 0; channel < 2; ++channel) {
            switch (regime[channel]) {
                case Regime::kExact:
                    whole[channel] += add.sum[channel];
                    break;
                case Regime::kRounding:
                    whole[channel] += add.sum[channel] + add.rounding[channel];
                    break;
                case Regime::kCrossing:
                    whole[channel] =
                        add_crossing(kernels, run, channel, whole[channel], add.sum[channel]);
                    break;
                case Regime::kFloat:
                    if (in_float[channel] < static_cast<float>(EVEN_LIMIT))
                        whole[channel] = static_cast<uint32_t>(in_float[channel]);
                    else
                        beyond = true;
                    break;
            }
        }
        if (beyond) {  // both channels go on in float from the end of this run
            for (int channel = 0; channel < 2; ++channel) {
                if (regime[channel] != Regime::kFloat)
                    in_float[channel] = static_cast<float>(whole[channel]);
                sums[channel] = in_float[channel];
            }
        }
    }
    if (!beyond) {
        sums[0] = static_cast<float>(whole[0]);
        sums[1] = static_cast<float>(whole[1]);
    }
    add_in_float(samples + 2 * size_t{frame}, count - frame, sums);
}

bool cpu_has_avx2() {
    return __builtin_cpu_supports("avx2");
}

}  // namespace

void sum_block_plain(const int16_t* samples, uint32_t count, float sums[2]) {
    // Single-precision running sums, rounded after every addition (the order
    // of additions is part of the result).
    float sum[2] = {0.0f, 0.0f};
    for (uint32_t frame = 0; frame < count; ++frame) {
        for (int channel = 0; channel < 2; ++channel)
            sum[channel] += static_cast<float>(std::abs(int32_t{samples[2 * frame + channel]}));
    }
    sums[0] = sum[0];
    sums[1] = sum[1];
}

void sum_block(const int16_t* samples, uint32_t count, float sums[2]) {
    sum_block_with(cpu_has_avx2() ? AVX2_KERNELS : SSE2_KERNELS, samples, count, sums);
}

bool sum_isa_supported(SumIsa isa) {
    return isa == SumIsa::kSse2 || cpu_has_avx2();
}

void sum_block_on(SumIsa isa, const int16_t* samples, uint32_t count, float sums[2]) {
    sum_block_with(isa == SumIsa::kAvx2 ? AVX2_KERNELS : SSE2_KERNELS, samples, count, sums);
}
