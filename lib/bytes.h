// Numbers read from bytes of any alignment, and their bytes reversed.
#ifndef TALLY_LIB_BYTES_H
#define TALLY_LIB_BYTES_H

#include <bit>
#include <cstddef>
#include <cstring>

namespace lib {

// The T at p, p of any alignment.
template <class T>
inline T load(const char* p) noexcept
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The 64 bytes at `from` to `to`, as four 16-byte loads and then four
// stores: one fixed move, where a memcpy of 64 may become a string
// instruction that takes longer to start than the move itself.
inline void move_64(char* to, const char* from) noexcept
{
    struct piece {
        char bytes[16];
    };
    piece a;
    piece b;
    piece c;
    piece d;
    std::memcpy(&a, from, 16);
    std::memcpy(&b, from + 16, 16);
    std::memcpy(&c, from + 32, 16);
    std::memcpy(&d, from + 48, 16);
    std::memcpy(to, &a, 16);
    std::memcpy(to + 16, &b, 16);
    std::memcpy(to + 32, &c, 16);
    std::memcpy(to + 48, &d, 16);
}

// x with its bytes in the reverse order.
template <class T>
constexpr T byte_swap(T x) noexcept
{
    static_assert(sizeof x == 1 || sizeof x == 2 || sizeof x == 4 || sizeof x == 8);
#if defined(__GNUC__)
    if constexpr (sizeof x == 8)
        return __builtin_bswap64(x);
    else if constexpr (sizeof x == 4)
        return __builtin_bswap32(x);
    else if constexpr (sizeof x == 2)
        return __builtin_bswap16(x);
    else
        return x;
#else
    T y = 0;
    for (std::size_t i = 0; i < sizeof x; ++i, x >>= 8)
        y = static_cast<T>(y << 8 | (x & 0xff));
    return y;
#endif
}

// The T at p, its bytes taken in the same order on every machine: with
// std::endian::big the first byte is the most significant, with little the
// least.
template <class T, std::endian order>
inline T load_in(const char* p) noexcept
{
    T x = load<T>(p);
    if constexpr (std::endian::native != order)
        x = byte_swap(x);
    return x;
}

}  // namespace lib

#endif
