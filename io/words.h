// Comparing words: equality (the same length and the same bytes in the same
// order) and order (byte by byte, each byte unsigned, a proper prefix first).
//
// The counting loops of the programs are made of these comparisons, so they
// are kept inline and cheap: words are read a few bytes at a time by fixed-
// size loads, but for the equality of words over 64 bytes, which memcmp
// decides faster.
#ifndef TALLY_IO_WORDS_H
#define TALLY_IO_WORDS_H

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "bytes.h"

namespace io {

namespace detail {

// The bytes that every std::string holds in place, without allocating: a
// fact of each library's layout. libstdc++ keeps 15 (none in its old
// copy-on-write string); libc++ keeps its three words less two bytes, 22 on
// 64-bit machines and 10 on 32-bit ones. Another library: none assumed.
#if defined(_LIBCPP_VERSION)
inline constexpr std::size_t string_room = sizeof(std::string) - 2;
#elif defined(__GLIBCXX__) && _GLIBCXX_USE_CXX11_ABI
inline constexpr std::size_t string_room = 15;
#else
inline constexpr std::size_t string_room = 0;
#endif

}  // namespace detail

#if defined(__SANITIZE_ADDRESS__)
#define TALLY_IO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALLY_IO_ASAN 1
#endif
#endif
// libc++ under the address sanitizer marks the room past a string's end as
// not to be read.
#if defined(TALLY_IO_ASAN) && defined(_LIBCPP_VERSION)
#define TALLY_IO_MARKED_STRINGS 1
#else
#define TALLY_IO_MARKED_STRINGS 0
#endif

// How many bytes may be read from the start of any string's data(), past
// its end: 16 where a string holds 15 or more in place, with their
// terminator, and a longer one holds more, in memory of its own; none where
// that is not known, or that room is marked. The reader's words as read
// (reader::word) have as many.
inline constexpr std::size_t padding = detail::string_room >= 15 && !TALLY_IO_MARKED_STRINGS ? 16
                                                                                             : 0;

namespace detail {

// The T at p, read so that its order as a number is that of its bytes in
// memory, each taken as unsigned: the first byte most significant.
template <class T>
inline T load_ordered(const char* p) noexcept
{
    return lib::load_in<T, std::endian::big>(p);
}

// Two ranges of n bytes, n of at least 1: the first and the last bytes
// that fit a T, overlapping when n is less than twice its size.
template <class T>
inline bool same_ends(const char* p, const char* q, std::size_t n) noexcept
{
    return lib::load<T>(p) == lib::load<T>(q) &&
           lib::load<T>(p + n - sizeof(T)) == lib::load<T>(q + n - sizeof(T));
}

// The k bytes at p, 1 <= k <= 8, placed at the top of the number, the rest
// zero. Two loads that overlap cover them: the bytes they share are the same
// in both, so or-ing them is safe. No load passes the k bytes' end.
inline std::uint64_t load_tail(const char* p, std::size_t k) noexcept
{
    using u64 = std::uint64_t;
    if (k >= 4)
        return u64{load_ordered<std::uint32_t>(p)} << 32 |
               u64{load_ordered<std::uint32_t>(p + k - 4)} << (64 - 8 * k);
    if (k >= 2)
        return u64{load_ordered<std::uint16_t>(p)} << 48 |
               u64{load_ordered<std::uint16_t>(p + k - 2)} << (64 - 8 * k);
    return u64{load_ordered<std::uint8_t>(p)} << 56;
}

// The bytes in which two 16-byte pieces differ, as bits somewhere in the
// result: none when they are the same.
inline std::uint64_t differ16(const char* p, const char* q) noexcept
{
    return (lib::load<std::uint64_t>(p) ^ lib::load<std::uint64_t>(q)) |
           (lib::load<std::uint64_t>(p + 8) ^ lib::load<std::uint64_t>(q + 8));
}

// n bytes, 16 < n <= 64, 32 a step, the last step ending with them: no
// library call, and no load past the end, where a word just read has its
// terminator in a store of its own, which the load would wait for. Out of
// line, as memcmp is: inline, it crowds the counting loops around it.
[[gnu::noinline]] inline bool same_pieces(const char* p, const char* q, std::size_t n) noexcept
{
    std::size_t i = 0;
    for (; i + 32 < n; i += 32)
        if ((differ16(p + i, q + i) | differ16(p + i + 16, q + i + 16)) != 0)
            return false;
    const std::size_t last = n - 16;
    return (differ16(p + std::min(i, last), q + std::min(i, last)) |
            differ16(p + last, q + last)) == 0;
}

}  // namespace detail

// Words of different lengths are told apart by their lengths alone.
inline bool same(std::string_view a, std::string_view b) noexcept
{
    const std::size_t n = a.size();
    if (n != b.size())
        return false;
    const char* p = a.data();
    const char* q = b.data();
    if (n >= 8) {
        if (n > 16) [[unlikely]]
            return n <= 64 ? detail::same_pieces(p, q, n) : std::memcmp(p, q, n) == 0;
        return detail::same_ends<std::uint64_t>(p, q, n);
    }
    if (n >= 4)
        return detail::same_ends<std::uint32_t>(p, q, n);
    if (n >= 2)
        return detail::same_ends<std::uint16_t>(p, q, n);
    return n == 0 || *p == *q;
}

// The same, where `padding` bytes may be read from the start of each. Up to
// 16 bytes are compared as two numbers a side, the bytes past b's end
// masked off, with the lengths, and a branch on the outcome alone: none on
// a length under 17, which goes either way where the words are of a few
// lengths; longer words are compared as same() does. The bytes of a word
// just read are b's as the reader's buffer holds them: loads of a string
// just written, past its end, would wait for the store of its terminator.
inline bool same_padded(std::string_view a, std::string_view b) noexcept
{
    if constexpr (padding < 16) {
        return same(a, b);
    } else {
        using u64 = std::uint64_t;
        // 16 bytes of ones, then 16 of zeros: from 16 - n on, n of ones.
        static constexpr char ones[32] = {'\xff', '\xff', '\xff', '\xff', '\xff', '\xff',
                                          '\xff', '\xff', '\xff', '\xff', '\xff', '\xff',
                                          '\xff', '\xff', '\xff', '\xff'};
        const std::size_t n = b.size();
        if (n > 16) [[unlikely]]
            return same(a, b);
        const char* m = ones + (16 - n);
        const char* p = a.data();
        const char* q = b.data();
        const u64 differ = ((lib::load<u64>(p) ^ lib::load<u64>(q)) & lib::load<u64>(m)) |
                           ((lib::load<u64>(p + 8) ^ lib::load<u64>(q + 8)) &
                            lib::load<u64>(m + 8));
        return (differ | (a.size() ^ n)) == 0;
    }
}

// Whether a comes before b. A tree walk makes one comparison a level: eight
// bytes at a time as numbers, the short rest in two loads, and no call to
// memcmp. Transparent, so that a word is looked up as it is, without a copy.
struct word_order {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept
    {
        std::size_t n = std::min(a.size(), b.size());
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t x = detail::load_ordered<std::uint64_t>(a.data() + i);
            std::uint64_t y = detail::load_ordered<std::uint64_t>(b.data() + i);
            if (x != y)
                return x < y;
        }
        if (i < n) {
            std::uint64_t x = detail::load_tail(a.data() + i, n - i);
            std::uint64_t y = detail::load_tail(b.data() + i, n - i);
            if (x != y)
                return x < y;
        }
        return a.size() < b.size();
    }
};

}  // namespace io

#endif
