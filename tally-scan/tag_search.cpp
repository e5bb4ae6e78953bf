// tally-scan's tag searches: the portable loop, SSE2, and the primitives
// that AVX2 and AVX-512 give the search plan; one for each implementation.
#include "tag_search.h"

#include <bit>
#include <cstddef>

#if TALLY_KERNELS_SSE2
#include <emmintrin.h>
#endif
#if TALLY_KERNELS_AVX2
#include <immintrin.h>
#endif

#include "search_plan.h"

namespace scan {

namespace {

// Each lane's offset from its group's first slot, column by column: step
// j of a group, lane l, is slot j * step + l of it.
[[maybe_unused]] constexpr auto column_lanes = [] {
    struct {
        alignas(64) std::int16_t at[unroll][step];
    } c{};
    for (std::int32_t j = 0; j < unroll; ++j)
        for (std::int32_t l = 0; l < step; ++l)
            c.at[j][l] = static_cast<std::int16_t>(j * step + l);
    return c;
}();

#if TALLY_KERNELS_AVX2
// The lowest of the 16 lanes of v, by SSE4.1's PHMINPOSUW on its halves'
// minimum.
[[gnu::target("avx2")]] inline std::int32_t lowest_lane(__m256i v)
{
    const __m128i half = _mm_min_epu16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return _mm_cvtsi128_si32(_mm_minpos_epu16(half)) & 0xffff;
}
#endif

#if TALLY_KERNELS_SSE2
// Eight tags a compare, four compares a step, packed to a bit a lane.
std::int32_t search_sse2(tag_table& tags, std::int32_t k, tag x, std::int32_t from)
{
    const __m128i want = _mm_set1_epi16(static_cast<short>(x));
    const tag* const last = tags.at + (k & ~(step - 1));
    auto among = lanes_from<std::uint32_t>(from);
    for (const tag* p = tags.at + (from & ~(step - 1));; p += step, among = ~std::uint32_t{0}) {
        const auto* v = reinterpret_cast<const __m128i*>(p);
        const auto same = [&](int j) { return _mm_cmpeq_epi16(_mm_load_si128(v + j), want); };
        auto low = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(same(0), same(1))));
        auto high = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_packs_epi16(same(2), same(3))));
        const std::uint32_t found = (low | high << 16) & among;
        if (found || p == last)
            return ended_at(tags, k, x,
                            static_cast<std::int32_t>(p - tags.at) + std::countr_zero(found));
    }
}
#endif

#if TALLY_KERNELS_AVX2
// Sixteen tags a compare, two a step; a step's lanes as a mask of two bits
// each, from the bytes of the compare.
class avx2_isa {
public:
    static constexpr std::int32_t per = 2;
    using step_mask = std::uint64_t;

    [[gnu::target("avx2")]] explicit avx2_isa(tag x)
        : want_(_mm256_set1_epi16(static_cast<short>(x)))
    {
    }
    [[gnu::target("avx2")]] std::uint64_t same_64(const tag* p) const
    {
        const auto* v = reinterpret_cast<const __m256i*>(p);
        auto low = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_load_si256(v), want_)));
        auto high = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_load_si256(v + 1), want_)));
        return low | std::uint64_t{high} << 32;
    }
    [[gnu::target("avx2")]] step_mask same_in_step(const tag* p, step_mask among) const
    {
        return same_64(p) & among;
    }
    [[gnu::target("avx2")]] void start(short first)
    {
        for (std::int32_t j = 0; j < unroll; ++j) {
            column_first_[j] = _mm256_set1_epi16(static_cast<short>(first + j * step));
            low_[j] = high_[j] = _mm256_set1_epi16(-1);
        }
    }
    [[gnu::target("avx2")]] void record(std::int32_t j, const tag* w)
    {
        const auto* v = reinterpret_cast<const __m256i*>(w);
        const __m256i same_low = _mm256_cmpeq_epi16(_mm256_load_si256(v), want_);
        const __m256i same_high = _mm256_cmpeq_epi16(_mm256_load_si256(v + 1), want_);
        low_[j] = _mm256_blendv_epi8(low_[j], column_first_[j], same_low);
        high_[j] = _mm256_blendv_epi8(high_[j], column_first_[j], same_high);
    }
    // Each column keeps the group's first slot with its own step's offset
    // added, in a vector of its own, and first() ORs in the lane alone. A
    // single vector of the first slot for all columns, as with AVX-512,
    // left too few of the 16 registers: GCC kept two columns on the stack.
    [[gnu::target("avx2")]] void next_group()
    {
        for (std::int32_t j = 0; j < unroll; ++j)
            column_first_[j] = _mm256_sub_epi16(column_first_[j], _mm256_set1_epi16(unroll * step));
    }
    // A lane where no group has the tag stays 0xffff, above every slot,
    // with its lane ORed in as well.
    [[gnu::target("avx2")]] std::int32_t first() const
    {
        static_assert(unroll == 4, "the minimum of four");
        const auto* v = reinterpret_cast<const __m256i*>(column_lanes.at[0]);
        const __m256i low = _mm256_min_epu16(_mm256_min_epu16(low_[0], low_[1]),
                                             _mm256_min_epu16(low_[2], low_[3]));
        const __m256i high = _mm256_min_epu16(_mm256_min_epu16(high_[0], high_[1]),
                                              _mm256_min_epu16(high_[2], high_[3]));
        return lowest_lane(_mm256_min_epu16(_mm256_or_si256(low, _mm256_load_si256(v)),
                                            _mm256_or_si256(high, _mm256_load_si256(v + 1))));
    }

private:
    __m256i want_;
    __m256i column_first_[unroll];  // the group's first slot, with each column's offset
    __m256i low_[unroll];           // each column's, from the lowest group with x, in 16 lanes
    __m256i high_[unroll];          // and in the last 16
};

[[gnu::target("avx2,bmi,popcnt"), gnu::flatten]] std::int32_t
search_avx2(tag_table& tags, std::int32_t k, tag x, std::int32_t from)
{
    return ended_at(tags, k, x, search_plan<avx2_isa>(tags, k, x, from));
}
#endif

#if TALLY_KERNELS_AVX512
// A whole step a compare, its lanes a mask of a bit each.
class avx512_isa {
public:
    static constexpr std::int32_t per = 1;
    using step_mask = std::uint32_t;

    [[gnu::target("avx512bw")]] explicit avx512_isa(tag x)
        : want_(_mm512_set1_epi16(static_cast<short>(x)))
    {
    }
    [[gnu::target("avx512bw")]] step_mask same_in_step(const tag* p, step_mask among) const
    {
        return _cvtmask32_u32(_mm512_mask_cmpeq_epi16_mask(among, _mm512_load_si512(p), want_));
    }
    // Two steps.
    [[gnu::target("avx512bw")]] std::uint64_t same_64(const tag* p) const
    {
        const __mmask32 low = _mm512_cmpeq_epi16_mask(_mm512_load_si512(p), want_);
        const __mmask32 high = _mm512_cmpeq_epi16_mask(_mm512_load_si512(p + step), want_);
        return _cvtmask32_u32(low) | std::uint64_t{_cvtmask32_u32(high)} << 32;
    }
    [[gnu::target("avx512bw")]] void start(short first)
    {
        group_first_ = _mm512_set1_epi16(first);
        lowest_[0] = lowest_[1] = lowest_[2] = lowest_[3] = _mm512_set1_epi16(-1);
    }
    [[gnu::target("avx512bw")]] void record(std::int32_t j, const tag* w)
    {
        const __mmask32 same = _mm512_cmpeq_epi16_mask(_mm512_load_si512(w), want_);
        lowest_[j] = _mm512_mask_mov_epi16(lowest_[j], same, group_first_);
    }
    // One vector of the group's first slot for every column: one
    // subtraction a group; each column's offset is ORed in once, in first().
    [[gnu::target("avx512bw")]] void next_group()
    {
        group_first_ = _mm512_sub_epi16(group_first_, _mm512_set1_epi16(unroll * step));
    }
    // A lane where no group has the tag stays 0xffff, above every slot,
    // with its offset ORed in as well. The halves are taken with a mask of
    // all lanes: with the unmasked ones, GCC 12 warns of a value used before
    // it is set.
    [[gnu::target("avx512bw")]] std::int32_t first() const
    {
        static_assert(unroll == 4, "the minimum of four");
        const __m512i all = _mm512_min_epu16(_mm512_min_epu16(at(0), at(1)),
                                             _mm512_min_epu16(at(2), at(3)));
        return lowest_lane(_mm256_min_epu16(_mm512_maskz_extracti64x4_epi64(0xf, all, 0),
                                            _mm512_maskz_extracti64x4_epi64(0xf, all, 1)));
    }

private:
    // Column j's slots from the lowest group with x, with its offsets.
    [[gnu::target("avx512bw")]] __m512i at(std::int32_t j) const
    {
        return _mm512_or_si512(lowest_[j], _mm512_load_si512(column_lanes.at[j]));
    }

    __m512i want_;
    __m512i group_first_;
    __m512i lowest_[unroll];
};

[[gnu::target("avx512f,avx512bw,avx2,bmi,popcnt"), gnu::flatten]] std::int32_t
search_avx512(tag_table& tags, std::int32_t k, tag x, std::int32_t from)
{
    return ended_at(tags, k, x, search_plan<avx512_isa>(tags, k, x, from));
}
#endif

}  // namespace

std::int32_t search_portable(tag_table& tags, std::int32_t k, tag x, std::int32_t from)
{
    tags.at[k] = x;
    std::int32_t i = from;
    while (tags.at[i] != x)
        i++;
    return i;
}

search_kernel search_on(const kernels::implementation& i)
{
    constexpr kernels::named<search_kernel> searches[] = {
        {"avx512", TALLY_IF_AVX512(search_avx512)},
        {"avx2", TALLY_IF_AVX2(search_avx2)},
        {"sse2", TALLY_IF_SSE2(search_sse2)},
        {"portable", search_portable}};
    static_assert(kernels::follows_list(searches));
    return kernels::kernel_for(i, searches);
}

tag_search search_for_this_machine()
{
    return {search_on(kernels::chosen())};
}

}  // namespace scan
