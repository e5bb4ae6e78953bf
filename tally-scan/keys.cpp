// The key searches: a portable loop, SSE2, and AVX2 and AVX-512 for the
// machines that have them.
#include "keys.h"

#include <bit>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if TALLY_IO_WIDE
#include <immintrin.h>
#endif

#include "edges.h"

namespace scan {

namespace {

// A lane of all ones among lanes of zeros: the lanes from one_lane + 15 - j
// have it in lane j, for j up to 15.
[[maybe_unused]] constexpr std::int16_t one_lane[31] = {0, 0, 0, 0, 0, 0, 0, 0,
                                                        0, 0, 0, 0, 0, 0, 0, -1};

// Each lane's number within a step, and how far a step's number is
// shifted to be its first slot's.
[[maybe_unused]] constexpr std::int16_t lane_numbers[step] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
[[maybe_unused]] constexpr int step_shift = std::countr_zero(unsigned{step});
static_assert(1 << step_shift == step);

// The lanes of a step from `from` on, as bits, `per` bits a lane: the
// lanes before it decide nothing.
template <class Bits, int per = 1>
constexpr Bits lanes_from(std::int32_t from)
{
    return ~Bits{0} << (per * (from % step));
}

}  // namespace

std::int32_t search_portable(key_table& keys, std::int32_t k, key x, std::int32_t from)
{
    keys.at[k] = x;
    std::int32_t i = from;
    while (keys.at[i] != x)
        i++;
    return i;
}

#if defined(__SSE2__)
// Eight keys a compare, four compares a step, packed to a bit a lane.
std::int32_t search_sse2(key_table& keys, std::int32_t k, key x, std::int32_t from)
{
    const __m128i want = _mm_set1_epi16(static_cast<short>(x));
    auto* at = reinterpret_cast<__m128i*>(keys.at + (k & ~7));
    const __m128i lane = _mm_loadu_si128(reinterpret_cast<const __m128i*>(one_lane + 15 - (k & 7)));
    _mm_store_si128(
        at, _mm_or_si128(_mm_andnot_si128(lane, _mm_load_si128(at)), _mm_and_si128(lane, want)));
    auto skip = lanes_from<std::uint32_t>(from);
    for (const key* p = keys.at + (from & ~(step - 1));; p += step, skip = ~std::uint32_t{0}) {
        const auto* v = reinterpret_cast<const __m128i*>(p);
        const auto same = [&](int j) { return _mm_cmpeq_epi16(_mm_load_si128(v + j), want); };
        auto low = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(same(0), same(1))));
        auto high = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_packs_epi16(same(2), same(3))));
        if (std::uint32_t found = (low | high << 16) & skip)
            return static_cast<std::int32_t>(p - keys.at) + std::countr_zero(found);
    }
}
#endif

#if TALLY_IO_WIDE
// The keys of the step from p on that are those of `want`, two bits a lane.
[[gnu::target("avx2")]] inline std::uint64_t same_in_step(const key* p, __m256i want)
{
    const auto* v = reinterpret_cast<const __m256i*>(p);
    auto low = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_load_si256(v), want)));
    auto high = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_load_si256(v + 1), want)));
    return low | std::uint64_t{high} << 32;
}

// Sixteen keys a compare, two a step. `from`'s step comes first, alone, as
// a mask of two bits a lane. Past it, no branch waits on where the key is,
// as it would be missed as often as not: up to a turn of steps left are
// compared all at once, as masks; more, a turn at a time, the last turn
// first, each lane of a half step keeping the number of the lowest step
// whose key there is x. How many turns a search takes depends on k and
// `from` alone.
[[gnu::target("avx2,bmi")]] std::int32_t search_avx2(key_table& keys, std::int32_t k, key x,
                                                     std::int32_t from)
{
    constexpr std::ptrdiff_t whole_turn = std::ptrdiff_t{turn} * step;
    const __m256i want = _mm256_set1_epi16(static_cast<short>(x));
    auto* at = reinterpret_cast<__m256i*>(keys.at + (k & ~15));
    const __m256i lane = _mm256_loadu_si256(
        reinterpret_cast<const __m256i*>(one_lane + 15 - (k & 15)));
    _mm256_store_si256(at, _mm256_blendv_epi8(_mm256_load_si256(at), want, lane));
    const key* p = keys.at + (from & ~(step - 1));
    if (std::uint64_t found = same_in_step(p, want) & lanes_from<std::uint64_t, 2>(from))
        return static_cast<std::int32_t>(p - keys.at) + std::countr_zero(found) / 2;
    const key* const last = keys.at + (k & ~(step - 1));
    p += step;
    if (last - p < whole_turn) {
        // From the last step back: 64 bits where a step has none, and then
        // the bits of the steps after it.
        auto i = static_cast<std::int32_t>(_tzcnt_u64(same_in_step(p + whole_turn - step, want)));
        for (std::ptrdiff_t j = turn - 2; j >= 0; --j) {
            const auto t = static_cast<std::int32_t>(_tzcnt_u64(same_in_step(p + j * step, want)));
            i = t + (-(t >> 6) & i);
        }
        return static_cast<std::int32_t>(p - keys.at) + i / 2;
    }
    // Each lane of a half step keeps the number, from p's step on, of the
    // lowest step whose key there is x: the turns are taken from the last
    // back, and the steps of a turn apart.
    const std::int32_t turns = static_cast<std::int32_t>((last - p) / whole_turn) + 1;
    __m256i number[turn];
    __m256i low[turn];
    __m256i high[turn];
    for (std::int32_t j = 0; j < turn; ++j) {
        number[j] = _mm256_set1_epi16(static_cast<short>(turn * (turns - 1) + j));
        low[j] = high[j] = _mm256_set1_epi16(-1);
    }
    for (std::int32_t t = turns; t-- > 0;) {
#pragma GCC unroll 4
        for (std::int32_t j = 0; j < turn; ++j) {
            const auto* w = reinterpret_cast<const __m256i*>(p +
                                                             std::ptrdiff_t{turn * t + j} * step);
            const __m256i same_low = _mm256_cmpeq_epi16(_mm256_load_si256(w), want);
            const __m256i same_high = _mm256_cmpeq_epi16(_mm256_load_si256(w + 1), want);
            low[j] = _mm256_blendv_epi8(low[j], number[j], same_low);
            high[j] = _mm256_blendv_epi8(high[j], number[j], same_high);
            number[j] = _mm256_sub_epi16(number[j], _mm256_set1_epi16(turn));
        }
    }
    // The slots, as numbers from p on: the step's number * step + the lane.
    const auto* v = reinterpret_cast<const __m256i*>(lane_numbers);
    __m256i lowest_low = _mm256_min_epu16(_mm256_min_epu16(low[0], low[1]),
                                          _mm256_min_epu16(low[2], low[3]));
    __m256i lowest_high = _mm256_min_epu16(_mm256_min_epu16(high[0], high[1]),
                                           _mm256_min_epu16(high[2], high[3]));
    // A lane where no step has x stays above every slot, shifted as well.
    lowest_low = _mm256_or_si256(_mm256_slli_epi16(lowest_low, step_shift), _mm256_loadu_si256(v));
    lowest_high = _mm256_or_si256(_mm256_slli_epi16(lowest_high, step_shift),
                                  _mm256_loadu_si256(v + 1));
    const __m256i all = _mm256_min_epu16(lowest_low, lowest_high);
    const __m128i half = _mm_min_epu16(_mm256_castsi256_si128(all),
                                       _mm256_extracti128_si256(all, 1));
    return static_cast<std::int32_t>(p - keys.at) +
           (_mm_cvtsi128_si32(_mm_minpos_epu16(half)) & 0xffff);
}

// The keys of the two steps from p on that are those of `want`, a bit each.
[[gnu::target("avx512bw")]] inline std::uint64_t same_in_pair(const key* p, __m512i want)
{
    const __mmask32 low = _mm512_cmpeq_epi16_mask(_mm512_load_si512(p), want);
    const __mmask32 high = _mm512_cmpeq_epi16_mask(_mm512_load_si512(p + step), want);
    return _cvtmask32_u32(low) | std::uint64_t{_cvtmask32_u32(high)} << 32;
}

// A whole step a compare, its lanes a mask, and the search as in
// search_avx2: `from`'s step first, alone; past it, up to a turn of steps
// left at once; more, a turn at a time, the last turn first.
[[gnu::target("avx512bw,bmi")]] std::int32_t search_avx512(key_table& keys, std::int32_t k, key x,
                                                           std::int32_t from)
{
    constexpr std::ptrdiff_t pair = std::ptrdiff_t{2} * step;
    constexpr std::ptrdiff_t whole_turn = std::ptrdiff_t{turn} * step;
    const __m512i want = _mm512_set1_epi16(static_cast<short>(x));
    auto* at = reinterpret_cast<__m512i*>(keys.at + (k & ~(step - 1)));
    const auto lane = static_cast<__mmask32>(std::uint32_t{1} << (k % step));
    _mm512_store_si512(at, _mm512_mask_mov_epi16(_mm512_load_si512(at), lane, want));
    const key* p = keys.at + (from & ~(step - 1));
    if (std::uint32_t found = _mm512_mask_cmpeq_epi16_mask(lanes_from<std::uint32_t>(from),
                                                           _mm512_load_si512(p), want))
        return static_cast<std::int32_t>(p - keys.at) + std::countr_zero(found);
    const key* const last = keys.at + (k & ~(step - 1));
    p += step;
    if (last - p < whole_turn) {
        static_assert(turn == 4, "two pairs");
        const std::uint64_t first = same_in_pair(p, want);
        const std::uint64_t then = same_in_pair(p + pair, want);
        // 64 where the first pair has none, and then the second pair's.
        auto i = static_cast<std::int32_t>(_tzcnt_u64(first));
        i += -(i >> 6) & static_cast<std::int32_t>(_tzcnt_u64(then));
        return static_cast<std::int32_t>(p - keys.at) + i;
    }
    // Each lane keeps the number, from p's step on, of the lowest step
    // whose key there is x; the steps of a turn apart.
    const std::int32_t turns = static_cast<std::int32_t>((last - p) / whole_turn) + 1;
    __m512i number[turn];
    __m512i lowest[turn];
    for (std::int32_t j = 0; j < turn; ++j) {
        number[j] = _mm512_set1_epi16(static_cast<short>(turn * (turns - 1) + j));
        lowest[j] = _mm512_set1_epi16(-1);
    }
    for (std::int32_t t = turns; t-- > 0;) {
#pragma GCC unroll 4
        for (std::int32_t j = 0; j < turn; ++j) {
            const key* w = p + std::ptrdiff_t{turn * t + j} * step;
            const __mmask32 same = _mm512_cmpeq_epi16_mask(_mm512_load_si512(w), want);
            lowest[j] = _mm512_mask_blend_epi16(same, lowest[j], number[j]);
            number[j] = _mm512_sub_epi16(number[j], _mm512_set1_epi16(turn));
        }
    }
    // The slots, from p on: the step's number * step + the lane; a lane
    // where no step has x stays above every slot.
    const __m512i all = _mm512_or_si512(
        _mm512_slli_epi16(_mm512_min_epu16(_mm512_min_epu16(lowest[0], lowest[1]),
                                           _mm512_min_epu16(lowest[2], lowest[3])),
                          step_shift),
        _mm512_loadu_si512(lane_numbers));
    // The halves taken with a mask of all lanes: with the unmasked ones,
    // GCC 12 warns of a value used before it is set.
    const __m256i half = _mm256_min_epu16(_mm512_maskz_extracti64x4_epi64(0xf, all, 0),
                                          _mm512_maskz_extracti64x4_epi64(0xf, all, 1));
    const __m128i quarter = _mm_min_epu16(_mm256_castsi256_si128(half),
                                          _mm256_extracti128_si256(half, 1));
    return static_cast<std::int32_t>(p - keys.at) +
           (_mm_cvtsi128_si32(_mm_minpos_epu16(quarter)) & 0xffff);
}

bool has_avx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw");
}
#endif

std::int32_t key_search::operator()(key_table& keys, std::int32_t k, const std::string& word,
                                    std::int32_t from) const
{
    return kernel(keys, k, key_of(word), from);
}

key_search search_for_this_machine()
{
#if TALLY_IO_WIDE
    if (!io::detail::baseline_only && io::detail::has_wide_kernels())
        return {has_avx512() ? search_avx512 : search_avx2};
#endif
#if defined(__SSE2__) && !defined(TALLY_PORTABLE)
    return {search_sse2};
#else
    return {search_portable};
#endif
}

}  // namespace scan
