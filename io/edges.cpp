// The edge loop, built once on the kernels that every machine has and, on
// x86-64, once more on AVX2, BMI1 and POPCNT.
#include "edges.h"

#include <bit>
#include <initializer_list>

#include "bits.h"
#include "cpu.h"
#include "space.h"

namespace io::detail {

namespace {

// The kernels that every machine has: SSE2 or the portable mask, and
// counting bits with no instruction for it.
struct baseline_kernels {
    static std::uint64_t mask(const char* p) { return space_mask(p); }
    static int bits(std::uint64_t x) { return count_bits(x); }
};

// The edges of the words in [from, to), found 64 bytes at a time.
template <class kernels>
[[gnu::always_inline]] inline std::uint32_t* word_edges(const char* buf, std::size_t from,
                                                        std::size_t to, std::uint32_t* out)
{
    std::uint64_t before = 1;  // the byte before `from` counts as white space
    for (std::size_t p = from; p < to; p += 64) {
        std::uint64_t spaces = kernels::mask(buf + p);
        if (to - p < 64)
            spaces |= ~std::uint64_t{0} << (to - p);
        // A bit for every byte that differs from the one before it: the
        // first byte of a word, or the first white space after one.
        std::uint64_t edges = spaces ^ (spaces << 1 | before);
        before = spaces >> 63;
        // Eight at a time, up to 7 past the last one (edge_room): fewer
        // branches to mispredict than one for every edge.
        auto at = static_cast<std::uint32_t>(p);
        int n = kernels::bits(edges);
        for (int i = 0; i < n; i += 8)
            for (int j = 0; j < 8; ++j) {
                out[i + j] = at + static_cast<std::uint32_t>(std::countr_zero(edges));
                edges &= edges - 1;
            }
        out += n;
    }
    return out;
}

std::uint32_t* baseline_edges(const char* buf, std::size_t from, std::size_t to, std::uint32_t* out)
{
    return word_edges<baseline_kernels>(buf, from, to, out);
}

#if TALLY_IO_WIDE
// AVX2 for the mask, POPCNT for the count, and BMI1 for each edge's offset
// (TZCNT, with no test for zero) and for clearing it (BLSR).
struct wide_kernels {
    [[gnu::target("avx2")]] static std::uint64_t mask(const char* p) { return space_mask_avx2(p); }
    [[gnu::target("popcnt")]] static int bits(std::uint64_t x) { return std::popcount(x); }
};

[[gnu::target("avx2,bmi,popcnt"), gnu::flatten]] std::uint32_t*
wide_edges(const char* buf, std::size_t from, std::size_t to, std::uint32_t* out)
{
    return word_edges<wide_kernels>(buf, from, to, out);
}

// AVX-512BW: the white-space mask of 64 bytes at once, and, where they are
// many (short words), each 16 of its edges' offsets compressed into one
// store of 16 (up to 16 past the last, edge_room), with no loop over the
// edges one by one, which costs the most there.
[[gnu::target("avx512f,avx512bw,bmi,popcnt")]] std::uint32_t*
widest_edges(const char* buf, std::size_t from, std::size_t to, std::uint32_t* out)
{
    // A byte is white space when it equals the table's entry for its low
    // four bits, as in space_mask_avx2: ' ' at 0, \t to \r at 9 to 13, in
    // each 16 bytes, here as their four 32-bit words, the first last.
    const __m512i table = _mm512_set4_epi32(0x00000d0c, 0x0b0a0900, 0, 0x20);
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i sixteen = _mm512_set1_epi32(16);
    std::uint64_t before = 1;  // the byte before `from` counts as white space
    for (std::size_t p = from; p < to; p += 64) {
        const __m512i x = _mm512_loadu_si512(buf + p);
        std::uint64_t spaces = _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(table, x), x);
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

edge_finder edges_on(edge_kernels kernels)
{
    switch (kernels) {
    case edge_kernels::baseline: return baseline_edges;
#if TALLY_IO_WIDE
    case edge_kernels::avx2: return has_wide_kernels() ? wide_edges : nullptr;
    case edge_kernels::avx512: return has_widest_kernels() ? widest_edges : nullptr;
#endif
    default: return nullptr;
    }
}

edge_finder edges_for_this_machine()
{
    if (baseline_only)
        return baseline_edges;
    for (edge_kernels k : {edge_kernels::avx512, edge_kernels::avx2})
        if (edge_finder find = edges_on(k))
            return find;
    return baseline_edges;
}

}  // namespace io::detail
