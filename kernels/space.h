// The white-space kernels: which of eight or 64 bytes are white space, the
// six bytes of the C locale's white-space class, in each implementation.
#ifndef TALLY_KERNELS_SPACE_H
#define TALLY_KERNELS_SPACE_H

#include <bit>
#include <cstdint>

#include "bytes.h"
#include "list.h"

#if TALLY_KERNELS_SSE2
#include <emmintrin.h>
#endif
#if TALLY_KERNELS_AVX2
#include <immintrin.h>
#endif

namespace kernels {

// The C locale's white space: \t \n \v \f \r and the space.
constexpr bool is_space(char c)
{
    auto b = static_cast<unsigned char>(c);
    return b == ' ' || (b >= '\t' && b <= '\r');
}

// One bit (the high bit of the byte) for each white-space byte of x. Every
// byte is tested on its own, with no carry or borrow between bytes, so
// every flag is exact. Per byte:
//  - is_blank: y is 0 where x is ' '. (y & 0x7f) + 0x7f has its high bit
//    set unless y & 0x7f is 0, and | y adds y's own high bit: the high bit
//    of the complement is set for y = 0 alone. For ' ' (0x20), y = 0x00:
//    0x7f | 0x00 = 0x7f, complement 0x80, a flag; for '!' (0x21), y = 0x01:
//    0x80 | 0x01 = 0x81, complement 0x7e, none.
//  - is_ctrl: t is x's low seven bits. 141 - t (0x8d - t) has its high bit
//    set for t <= 13, and t + 119 for t >= 9; ~x keeps the bytes whose own
//    high bit is clear. For '\n' (0x0a): 0x83 & 0x81 & 0xf5, a flag; for
//    0x8a, the same t but ~x is 0x75, none; for 'A' (0x41): 0x4c, none.
constexpr std::uint64_t space_bytes(std::uint64_t x)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t low7 = ones * 0x7f;
    constexpr std::uint64_t high = ones * 0x80;
    std::uint64_t y = x ^ (ones * ' ');  // zero where x is ' '
    std::uint64_t is_blank = ~(((y & low7) + low7) | y) & high;
    std::uint64_t t = x & low7;  // \t..\r is 9..13
    std::uint64_t is_ctrl = (ones * (127 + 14) - t) & (t + ones * (127 - 8)) & ~x & high;
    return is_blank | is_ctrl;
}

// One bit for each of the 64 bytes at p, set where the byte is white space;
// bit i stands for p[i]. In plain 64-bit arithmetic, for every machine.
inline std::uint64_t space_mask_portable(const char* p)
{
    std::uint64_t mask = 0;
    for (int i = 0; i < 8; ++i) {
        // NOLINTNEXTLINE(bugprone-implicit-widening-of-multiplication-result): 8 * i < 64
        auto x = lib::load<std::uint64_t>(p + 8 * i);
        if constexpr (std::endian::native == std::endian::big)
            x = lib::byte_swap(x);  // bit i of the mask for p[i] on every machine
        // Flags at bits 0, 8, ..., 56; the product gathers them into the top byte.
        std::uint64_t flags = space_bytes(x) >> 7;
        mask |= ((flags * 0x0102040810204080) >> 56) << (8 * i);
    }
    return mask;
}

#if TALLY_KERNELS_SSE2
// The same with SSE2, 16 bytes a step.
inline std::uint64_t space_mask_sse2(const char* p)
{
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i below = _mm_set1_epi8(-128 + 5);  // \t..\r, moved to -128..-124
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        // NOLINTNEXTLINE(bugprone-implicit-widening-of-multiplication-result): 16 * i < 64
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        __m128i ctrl = _mm_cmplt_epi8(_mm_add_epi8(x, _mm_set1_epi8(128 - 9)), below);
        __m128i ws = _mm_or_si128(_mm_cmpeq_epi8(x, blank), ctrl);
        mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(ws)))
                << (16 * i);
    }
    return mask;
}
#endif

#if TALLY_KERNELS_AVX2
// The same with AVX2, 32 bytes a step: a byte is white space when it equals
// the table's entry for its low four bits (the shuffle looks each byte up
// in its 16-byte lane of the table; a byte with the high bit set looks up
// 0, which none of them equals). '\n' (0x0a) looks up entry 10, '\n': the
// same, white space. 'j' (0x6a) looks up entry 10 too, and differs. 0x00
// looks up entry 0, ' ', and 0x01 to 0x08 look up 0 at entries 1 to 8:
// none of them equals its entry.
[[gnu::target("avx2")]] inline std::uint64_t space_mask_avx2(const char* p)
{
    const __m256i table = _mm256_setr_epi8(
        ' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', '\v', '\f', '\r', 0, 0,  // in each 16-byte lane
        ' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', '\v', '\f', '\r', 0, 0);
    __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    auto low_mask = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, low), low)));
    auto high_mask = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, high), high)));
    return low_mask | std::uint64_t{high_mask} << 32;
}

// The same with AVX-512BW, the 64 bytes at once: the table of
// space_mask_avx2 in each 16 bytes, as four 32-bit words, the last first.
[[gnu::target("avx512f,avx512bw")]] inline std::uint64_t space_mask_avx512(const char* p)
{
    const __m512i table = _mm512_set4_epi32(0x00000d0c, 0x0b0a0900, 0, 0x20);
    const __m512i x = _mm512_loadu_si512(p);
    return _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(table, x), x);
}
#endif

// The baseline's mask (kernels::baseline), for the reader's inline paths:
// SSE2 where the build has it, or else portable.
inline std::uint64_t space_mask(const char* p)
{
#if TALLY_KERNELS_SSE2
    return space_mask_sse2(p);
#else
    return space_mask_portable(p);
#endif
}

using mask_kernel = std::uint64_t (*)(const char* p);

// The mask kernel of implementation `i`, or null where it is not supported.
inline mask_kernel space_mask_on(const kernels::implementation& i)
{
    constexpr named<mask_kernel> masks[] = {{"avx512", TALLY_IF_AVX512(space_mask_avx512)},
                                            {"avx2", TALLY_IF_AVX2(space_mask_avx2)},
                                            {"sse2", TALLY_IF_SSE2(space_mask_sse2)},
                                            {"portable", space_mask_portable}};
    static_assert(follows_list(masks));
    return kernel_for(i, masks);
}

}  // namespace kernels

#endif
