// The order of a probe and a node's word: by prefix, then by the bytes after it.
#ifndef TALLY_SET_COMPARE_H
#define TALLY_SET_COMPARE_H

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "bytes.h"
#include "node.h"
#include "words.h"

namespace tally_set {

// memcmp's sign for k bytes, k of at least 1: from 8 to 16 of them as two
// numbers that overlap, with no call.
inline int compare_bytes(const char* p, const char* q, std::size_t k) noexcept
{
    if (k < 8 || k > 16)
        return std::memcmp(p, q, k);
    using io::detail::load_ordered;
    std::uint64_t x = load_ordered<std::uint64_t>(p);
    std::uint64_t y = load_ordered<std::uint64_t>(q);
    if (x == y) {
        x = load_ordered<std::uint64_t>(p + k - 8);
        y = load_ordered<std::uint64_t>(q + k - 8);
    }
    return (x > y) - (x < y);
}

// Whether w is n's word, where their prefixes and their lengths are the
// same and the lengths at most 16: the bytes after the first 8, where there
// are any, as one number each, with no branch on how many. A node's bytes
// may be read past their end (node_store::overread); a word's are read
// back from its end.
inline bool same_short(const probe& w, const node& n) noexcept
{
    using lib::load_in;
    static constexpr char none[8] = {};
    const bool more = w.length > 8;
    const char* p = more ? w.bytes + w.length - 8 : none;
    const char* q = more ? n.rest : none;
    // The bits that a load from the end takes before the bytes after 8;
    // any shift will do where there are none.
    const unsigned past = 8 * ((16 - w.length) & 7);
    const std::uint64_t x = load_in<std::uint64_t, std::endian::little>(p) >> past;
    const std::uint64_t y = load_in<std::uint64_t, std::endian::little>(q) &
                            (~std::uint64_t{0} >> past);
    return x == y;
}

// Below 0, 0 or above 0 as w comes before n's word, is it, or comes after,
// the tree's head being `head` bytes long. Two words of the same prefix
// agree in their first min(8, length) bytes, and the shorter one's padding
// is zero: if either is that short, their lengths decide (the shorter
// first); else the bytes after the first 8, then the lengths.
inline int compare(const probe& w, const node& n, std::size_t head) noexcept
{
    if (w.prefix != n.prefix)
        return w.prefix < n.prefix ? -1 : 1;
    if (w.length == n.length && w.length <= 16 && same_short(w, n))
        return 0;
    std::size_t length = n.length;
    if (w.length <= 8 || length <= 8)
        return (w.length > length) - (w.length < length);
    std::string_view more = rest_of(n, head);
    length = more.size() + 8;
    int c = compare_bytes(w.bytes + 8, more.data(), std::min(w.length, length) - 8);
    return c != 0 ? c : (w.length > length) - (w.length < length);
}

}  // namespace tally_set

#endif
