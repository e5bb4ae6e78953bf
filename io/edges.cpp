// The edge loop, built once on the kernels that every machine has and, on
// x86-64, once more on AVX2, BMI1 and POPCNT.
#include "edges.h"

#include <bit>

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
#endif

}  // namespace

edge_finder edges_for_this_machine()
{
#if TALLY_IO_WIDE
    if (!baseline_only && has_wide_kernels())
        return wide_edges;
#endif
    return baseline_edges;
}

}  // namespace io::detail
