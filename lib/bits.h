// Counting the bits set in a number, in plain arithmetic.
#ifndef TALLY_LIB_BITS_H
#define TALLY_LIB_BITS_H

#include <cstdint>

namespace lib {

// The number of bits set in x, with no call: the baseline x86-64 has no
// instruction for it, and std::popcount then calls a library routine.
constexpr int count_bits(std::uint64_t x)
{
    x -= (x >> 1) & 0x5555555555555555;
    x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0f;
    return static_cast<int>((x * 0x0101010101010101) >> 56);
}

}  // namespace lib

#endif
