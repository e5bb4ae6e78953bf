// tally-scan's keys: a short key for each slot, made from the word in it,
// and the search for the first slot with a given key, many slots at a time.
#ifndef TALLY_SCAN_KEYS_H
#define TALLY_SCAN_KEYS_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "cpu.h"  // TALLY_IO_WIDE, has_wide_kernels
#include "words.h"

namespace scan {

// Equal words have equal keys; two different words share one at a rate
// of about one in 65536, whatever bytes they differ in. The keys are
// short so that a compare takes many: 16 with AVX2, 32 with AVX-512.
using key = std::uint16_t;

// Keys are compared a step at a time, from a whole step's start, and the
// search ends in slot k's step at the latest. The table is a whole number
// of steps, aligned to one, with turn - 1 steps of room past its last
// slot: a search that compares a turn of steps at once may load up to
// turn - 1 steps past slot k's, in that room when slot k is in the last
// steps, and takes no lane of them. No load leaves the table.
constexpr std::int32_t step = 32;
constexpr std::int32_t turn = 4;
constexpr std::int32_t slots = 1024;
static_assert(slots % step == 0);

struct key_table {
    alignas(step * sizeof(key)) key at[slots + (turn - 1) * step];
};

// A hash of every byte of the word and of its length. Up to 16 bytes are
// taken in two loads that may overlap, three bytes or fewer one by one;
// a longer word in every 8-byte block, the last one ending with the word.
// Each block is mixed in by a multiplication, which carries a change in
// any bit into the bits above it; the last is folded onto the lower half
// and multiplied once more, so that the top 16 bits, the key, depend on
// them all. The bytes are taken in the same order on every machine, so
// that every machine makes the same keys.
inline key key_of(const std::string& word) noexcept
{
    using u64 = std::uint64_t;
    using io::detail::load_in;
    constexpr std::endian little = std::endian::little;
    constexpr u64 odd = 0x9e3779b97f4a7c15;
    const std::size_t n = word.size();
    const char* p = word.data();
    const auto byte = [p](std::size_t i) { return u64{static_cast<unsigned char>(p[i])}; };
    u64 h = u64{n} * odd;
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            h = (h ^ load_in<u64, little>(p + i)) * odd;
        h ^= load_in<u64, little>(p + n - 8);
    } else if (n >= 4) {
        h ^= load_in<std::uint32_t, little>(p) | u64{load_in<std::uint32_t, little>(p + n - 4)}
                                                     << 32;
    } else if (n > 0) {
        h ^= byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16;  // all of them
    }
    h ^= h >> 32;
    h *= 0xff51afd7ed558ccd;
    return static_cast<key>(h >> 48);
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
std::int32_t search_avx512(key_table& keys, std::int32_t k, key x, std::int32_t from);
// Whether this machine has AVX-512 with its 16-bit lanes; search_avx512
// takes BMI1 as well, as the wide kernels do.
bool has_avx512();
#endif

// The search for a word, from slot `from` on, with a kernel: the next slot
// whose key is the word's, slot k at the latest. A search starts from slot
// 1 at least, as slot 0 is compared word to word before any key is made:
// slot 0's key is never looked at, and a repeat of the first word, the
// commonest, costs one comparison. Out of line, so that the loop around
// it keeps its counters in registers.
struct key_search {
    search_kernel kernel;
    std::int32_t operator()(key_table& keys, std::int32_t k, const std::string& word,
                            std::int32_t from) const;
};

// AVX-512, or else AVX2, where the machine has it, unless
// io::detail::baseline_only is set; otherwise SSE2, or the portable loop
// where there is no SSE2 or the build asks for it.
key_search search_for_this_machine();

}  // namespace scan

#endif
