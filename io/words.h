// Word equality: the same length and the same bytes in the same order.
//
// The counting loops of the programs are made of these comparisons, so they
// are kept inline and cheap: words of different lengths are told apart by
// their lengths alone, and short words by a few fixed-size loads rather than
// a call to memcmp.
#ifndef TALLY_IO_WORDS_H
#define TALLY_IO_WORDS_H

#include <cstdint>
#include <cstring>
#include <string>

namespace io {

namespace detail {

template <class T>
inline T load(const char* p) noexcept
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Two ranges of n bytes, n of at least 1: the first and the last bytes
// that fit a T, overlapping when n is less than twice its size.
template <class T>
inline bool same_ends(const char* p, const char* q, std::size_t n) noexcept
{
    return load<T>(p) == load<T>(q) && load<T>(p + n - sizeof(T)) == load<T>(q + n - sizeof(T));
}

}  // namespace detail

inline bool same(const std::string& a, const std::string& b) noexcept
{
    const std::size_t n = a.size();
    if (n != b.size())
        return false;
    const char* p = a.data();
    const char* q = b.data();
    if (n >= 8) {
        if (n > 16)
            return std::memcmp(p, q, n) == 0;
        return detail::same_ends<std::uint64_t>(p, q, n);
    }
    if (n >= 4)
        return detail::same_ends<std::uint32_t>(p, q, n);
    if (n >= 2)
        return detail::same_ends<std::uint16_t>(p, q, n);
    return n == 0 || *p == *q;
}

}  // namespace io

#endif
