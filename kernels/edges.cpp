// The edge finders: one loop, built on each implementation's white-space
// mask and bit count, and AVX-512's, which compresses the offsets.
#include "edges.h"

#include <bit>

#include "bits.h"
#include "space.h"

namespace kernels {

namespace {

// The portable mask, and counting bits with no instruction for it.
struct portable_isa {
    static std::uint64_t mask(const char* p) { return space_mask_portable(p); }
    static int bits(std::uint64_t x) { return lib::count_bits(x); }
};

// The edges of the words in [from, to), found 64 bytes at a time.
template <class isa>
[[gnu::always_inline]] inline std::uint32_t* word_edges(const char* buf, std::size_t from,
                                                        std::size_t to, std::uint32_t* out)
{
    std::uint64_t before = 1;  // the byte before `from` counts as white space
    for (std::size_t p = from; p < to; p += 64) {
        std::uint64_t spaces = isa::mask(buf + p);
        if (to - p < 64)
            spaces |= ~std::uint64_t{0} << (to - p);
        // A bit for every byte that differs from the one before it: the
        // first byte of a word, or the first white space after one.
        std::uint64_t edges = spaces ^ (spaces << 1 | before);
        before = spaces >> 63;
        // Eight at a time, up to 7 past the last one (edge_room): fewer
        // branches to mispredict than one for every edge.
        auto at = static_cast<std::uint32_t>(p);
        int n = isa::bits(edges);
        for (int i = 0; i < n; i += 8)
            for (int j = 0; j < 8; ++j) {
                out[i + j] = at + static_cast<std::uint32_t>(std::countr_zero(edges));
                edges &= edges - 1;
            }
        out += n;
    }
    return out;
}

std::uint32_t* portable_edges(const char* buf, std::size_t from, std::size_t to, std::uint32_t* out)
{
    return word_edges<portable_isa>(buf, from, to, out);
}

#if TALLY_KERNELS_SSE2
struct sse2_isa {
    static std::uint64_t mask(const char* p) { return space_mask_sse2(p); }
    static int bits(std::uint64_t x) { return lib::count_bits(x); }
};

std::uint32_t* sse2_edges(const char* buf, std::size_t from, std::size_t to, std::uint32_t* out)
{
    return word_edges<sse2_isa>(buf, from, to, out);
}
#endif

#if TALLY_KERNELS_AVX2
// AVX2 for the mask, POPCNT for the count, and BMI1 for each edge's offset
// (TZCNT) and for clearing it (BLSR).
struct avx2_isa {
    [[gnu::target("avx2")]] static std::uint64_t mask(const char* p) { return space_mask_avx2(p); }
    [[gnu::target("popcnt")]] static int bits(std::uint64_t x) { return std::popcount(x); }
};

[[gnu::target("avx2,bmi,popcnt"), gnu::flatten]] std::uint32_t*
avx2_edges(const char* buf, std::size_t from, std::size_t to, std::uint32_t* out)
{
    return word_edges<avx2_isa>(buf, from, to, out);
}
#endif

#if TALLY_KERNELS_AVX512
// AVX-512BW: the white-space mask of 64 bytes at once, and, where they are
// many (short words), each 16 of its edges' offsets compressed into one
// store of 16 (up to 16 past the last, edge_room), with no loop over the
// edges one by one, which costs the most there.
[[gnu::target("avx512f,avx512bw,avx2,bmi,popcnt")]] std::uint32_t*
avx512_edges(const char* buf, std::size_t from, std::size_t to, std::uint32_t* out)
{
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i sixteen = _mm512_set1_epi32(16);
    std::uint64_t before = 1;  // the byte before `from` counts as white space
    for (std::size_t p = from; p < to; p += 64) {
        std::uint64_t spaces = space_mask_avx512(buf + p);
        if (to - p < 64)
            spaces |= ~std::uint64_t{0} << (to - p);
        std::uint64_t edges = spaces ^ (spaces << 1 | before);
        before = spaces >> 63;
        const int n = std::popcount(edges);
        if (n <= 8) {
            // Few edges, as in long words: one by one, eight stores.
            auto at = static_cast<std::uint32_t>(p);
            for (int j = 0; j < 8; ++j) {
                out[j] = at + static_cast<std::uint32_t>(std::countr_zero(edges));
                edges &= edges - 1;
            }
        } else {
            __m512i at = _mm512_add_epi32(lanes, _mm512_set1_epi32(static_cast<int>(p)));
            std::uint32_t* to_16 = out;
            for (int i = 0; i < 4; ++i, edges >>= 16, at = _mm512_add_epi32(at, sixteen)) {
                const auto some = static_cast<__mmask16>(edges);
                _mm512_storeu_si512(to_16, _mm512_maskz_compress_epi32(some, at));
                to_16 += std::popcount(static_cast<unsigned>(some));
            }
        }
        out += n;
    }
    return out;
}
#endif

}  // namespace

edge_finder edges_on(const kernels::implementation& i)
{
    constexpr named<edge_finder> finders[] = {{"avx512", TALLY_IF_AVX512(avx512_edges)},
                                              {"avx2", TALLY_IF_AVX2(avx2_edges)},
                                              {"sse2", TALLY_IF_SSE2(sse2_edges)},
                                              {"portable", portable_edges}};
    static_assert(follows_list(finders));
    return kernel_for(i, finders);
}

}  // namespace kernels
