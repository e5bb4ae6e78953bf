// tally-scan's tags: the 16-bit hash of a word that its slot holds.
#ifndef TALLY_SCAN_TAG_H
#define TALLY_SCAN_TAG_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bytes.h"

namespace scan {

// A tag is a short hash of a word (a fingerprint), kept in the word's slot
// so that a search compares words only where their tags are the same.
// Equal words have equal tags; two different words share one at a rate of
// about one in 65536, whatever bytes they differ in. Tags are short so
// that a compare takes many: 16 with AVX2, 32 with AVX-512.
using tag = std::uint16_t;

// A hash of every byte of the word and of its length. Up to 16 bytes are
// taken in two loads that may overlap, three bytes or fewer one by one;
// a longer word in every 8-byte block, the last one ending with the word.
// Each block is mixed in by a multiplication, which carries a change in
// any bit into the bits above it; the last is folded onto the lower half
// and multiplied once more, so that the top 16 bits, the tag, depend on
// them all. The bytes are taken in the same order on every machine, so
// that every machine makes the same tags. Always inline: GCC takes the
// search that makes it for cold code, where a call would cost more than it.
[[gnu::always_inline]] inline tag tag_of(std::string_view word) noexcept
{
    using u64 = std::uint64_t;
    using lib::load_in;
    constexpr std::endian little = std::endian::little;
    constexpr u64 odd = 0x9e3779b97f4a7c15;
    const std::size_t n = word.size();
    const char* p = word.data();
    const auto byte = [p](std::size_t i) { return u64{static_cast<unsigned char>(p[i])}; };
    u64 h = u64{n} * odd;
    if (n > 16) [[unlikely]] {  // the short words' path laid out first
        for (std::size_t i = 0; i + 8 < n; i += 8)
            h = (h ^ load_in<u64, little>(p + i)) * odd;
        h ^= load_in<u64, little>(p + n - 8);
    } else if (n >= 8) {
        // The loop's one block or none, by a mask: a branch on n == 8 goes
        // either way where words of 8 bytes and longer ones come mixed.
        const u64 first = (h ^ load_in<u64, little>(p)) * odd;
        const u64 eight = u64{n > 8} - 1;  // all ones for a word of 8 bytes
        h = (first ^ ((first ^ h) & eight)) ^ load_in<u64, little>(p + n - 8);
    } else if (n >= 4) {
        h ^= load_in<std::uint32_t, little>(p) | u64{load_in<std::uint32_t, little>(p + n - 4)}
                                                     << 32;
    } else if (n > 0) {
        h ^= byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16;  // all of them
    }
    h ^= h >> 32;
    h *= 0xff51afd7ed558ccd;
    return static_cast<tag>(h >> 48);
}

}  // namespace scan

#endif
