// The key searches: a portable loop, SSE2, and AVX2 for the machines that
// have it.
#include "keys.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if TALLY_IO_WIDE
#include <immintrin.h>
#endif

#include "edges.h"

namespace scan {

namespace {

// A lane of all ones among lanes of zeros: the step's lanes from
// one_lane + step - 1 - j have it in lane j.
constexpr std::int32_t one_lane[2 * step - 1] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1};

// The lanes of a step from `from` on, as bits: the lanes before it decide
// nothing.
constexpr std::uint32_t lanes_from(std::int32_t from)
{
    return ~std::uint32_t{0} << (from % step);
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
std::int32_t search_sse2(key_table& keys, std::int32_t k, key x, std::int32_t from)
{
    const __m128i want = _mm_set1_epi32(static_cast<int>(x));
    auto* at = reinterpret_cast<__m128i*>(keys.at + (k & ~3));
    const __m128i lane = _mm_loadu_si128(reinterpret_cast<const __m128i*>(one_lane + 15 - (k & 3)));
    _mm_store_si128(
        at, _mm_or_si128(_mm_andnot_si128(lane, _mm_load_si128(at)), _mm_and_si128(lane, want)));
    std::uint32_t skip = lanes_from(from);
    for (const key* p = keys.at + (from & ~(step - 1));; p += step, skip = ~std::uint32_t{0}) {
        const auto* v = reinterpret_cast<const __m128i*>(p);
        std::uint32_t m = 0;
        for (int j = 0; j < 4; ++j) {
            __m128 same = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_load_si128(v + j), want));
            m |= static_cast<std::uint32_t>(_mm_movemask_ps(same)) << (4 * j);
        }
        if (std::uint32_t found = m & skip)
            return static_cast<std::int32_t>(p - keys.at) + std::countr_zero(found);
    }
}
#endif

#if TALLY_IO_WIDE
[[gnu::target("avx2")]] std::int32_t search_avx2(key_table& keys, std::int32_t k, key x,
                                                 std::int32_t from)
{
    const __m256i want = _mm256_set1_epi32(static_cast<int>(x));
    auto* at = reinterpret_cast<__m256i*>(keys.at + (k & ~7));
    const __m256i lane = _mm256_loadu_si256(
        reinterpret_cast<const __m256i*>(one_lane + 15 - (k & 7)));
    _mm256_store_si256(at, _mm256_blendv_epi8(_mm256_load_si256(at), want, lane));
    std::uint32_t skip = lanes_from(from);
    for (const key* p = keys.at + (from & ~(step - 1));; p += step, skip = ~std::uint32_t{0}) {
        const auto* v = reinterpret_cast<const __m256i*>(p);
        __m256 low = _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_load_si256(v), want));
        __m256 high = _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_load_si256(v + 1), want));
        auto m = static_cast<std::uint32_t>(_mm256_movemask_ps(low)) |
                 static_cast<std::uint32_t>(_mm256_movemask_ps(high)) << 8;
        if (std::uint32_t found = m & skip)
            return static_cast<std::int32_t>(p - keys.at) + std::countr_zero(found);
    }
}
#endif

key_search search_for_this_machine()
{
#if TALLY_IO_WIDE
    if (!io::detail::baseline_only && io::detail::has_wide_kernels())
        return {search_avx2};
#endif
#if defined(__SSE2__) && !defined(TALLY_PORTABLE)
    return {search_sse2};
#else
    return {search_portable};
#endif
}

}  // namespace scan
