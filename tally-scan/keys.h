// tally-scan's keys: a short key for each slot, made from the word in it,
// and the search for the first slot with a given key, many slots at a time.
#ifndef TALLY_SCAN_KEYS_H
#define TALLY_SCAN_KEYS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "cpu.h"  // TALLY_IO_WIDE, has_wide_kernels
#include "words.h"

namespace scan {

// Equal words have equal keys; different words seldom do.
using key = std::uint32_t;

// Keys are compared a step at a time, from a whole step's start, and the
// search ends in slot k's step at the latest: the table is a whole number
// of steps, aligned to one, so that no load leaves it.
constexpr std::int32_t step = 16;
constexpr std::int32_t slots = 1024;
static_assert(slots % step == 0);

struct key_table {
    alignas(step * sizeof(key)) key at[slots];
};

// The length, mixed with the first four bytes and the last two, or with
// all of them when there are fewer; with the first and last eight when
// there are sixteen or more. A word has just been copied in when its key
// is made, and a load that spans two of the stores that copied it waits
// for them to reach the cache: the loads here are narrow, so that they
// take their bytes from the stores.
inline key key_of(const std::string& word) noexcept
{
    using io::detail::load;
    using u64 = std::uint64_t;
    const std::size_t n = word.size();
    const char* p = word.data();
    const auto byte = [p](std::size_t i) { return u64{static_cast<unsigned char>(p[i])}; };
    u64 x = 0;
    if (n >= 16)
        x = load<u64>(p) ^ load<u64>(p + n - 8) * 0xff51afd7ed558ccd;
    else if (n >= 4)
        x = load<std::uint32_t>(p) | (byte(n - 2) << 8 | byte(n - 1)) << 32;
    else if (n > 0)
        x = byte(0) << 16 | byte(n / 2) << 8 | byte(n - 1);  // all of them
    x ^= u64{n} << 48;
    return static_cast<key>((x * 0x9e3779b97f4a7c15) >> 32);
}

// Gives slot k the key x, then returns the first slot from `from` on whose
// key is x: slot k at the latest, so `from` must not pass k. The vector
// kernels store the key as a whole vector, from which the search's loads
// take it at once; the portable loop stores the one key.
using search_kernel = std::int32_t (*)(key_table& keys, std::int32_t k, key x, std::int32_t from);

std::int32_t search_portable(key_table& keys, std::int32_t k, key x, std::int32_t from);
#if defined(__SSE2__)
std::int32_t search_sse2(key_table& keys, std::int32_t k, key x, std::int32_t from);
#endif
#if TALLY_IO_WIDE
std::int32_t search_avx2(key_table& keys, std::int32_t k, key x, std::int32_t from);
#endif

// The search, with a kernel: slot `from` on its own first, then the kernel.
// Where the word repeats that slot's, as the commonest words do the first
// slot's, the search ends there with no vector compare to wait on, and
// slot k is not given its key: no search can reach it before the next
// read into it, and every search that may reach it runs the kernel, which
// gives it.
struct key_search {
    search_kernel kernel;
    std::int32_t operator()(key_table& keys, std::int32_t k, key x, std::int32_t from) const
    {
        if (from != k && keys.at[from] == x)
            return from;
        return kernel(keys, k, x, from);
    }
};

// AVX2 where the machine has it, unless io::detail::baseline_only is set;
// otherwise SSE2, or the portable loop where there is no SSE2 or the build
// asks for it.
key_search search_for_this_machine();

}  // namespace scan

#endif
