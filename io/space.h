// The white-space kernels: which of eight or 64 bytes are white space, the
// six bytes of the C locale's white-space class.
#ifndef TALLY_IO_SPACE_H
#define TALLY_IO_SPACE_H

#include <bit>
#include <cstdint>

#include "bytes.h"
#include "cpu.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if TALLY_IO_WIDE
#include <immintrin.h>
#endif

namespace io::detail {

// The C locale's white space: \t \n \v \f \r and the space.
constexpr bool is_space(char c)
{
    auto b = static_cast<unsigned char>(c);
    return b == ' ' || (b >= '\t' && b <= '\r');
}

// One bit (the high bit of the byte) for each white-space byte of x. Every
// byte is tested on its own, with no carry between bytes, so every flag is
// exact.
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
        auto x = load<std::uint64_t>(p + 8 * i);
        if constexpr (std::endian::native == std::endian::big)
            x = byte_swap(x);  // bit i of the mask for p[i] on every machine
        // Flags at bits 0, 8, ..., 56; the product gathers them into the top byte.
        std::uint64_t flags = space_bytes(x) >> 7;
        mask |= ((flags * 0x0102040810204080) >> 56) << (8 * i);
    }
    return mask;
}

#if defined(__SSE2__)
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

#if TALLY_IO_WIDE
// The same with AVX2, 32 bytes a step: a byte is white space when it equals
// the table's entry for its low four bits. Bytes with the high bit set look
// up 0, which none of them equals.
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
#endif

// The baseline that the reader uses: SSE2 where the machine has it, unless
// the build asks for the portable kernel.
inline std::uint64_t space_mask(const char* p)
{
#if defined(__SSE2__) && !defined(TALLY_PORTABLE)
    return space_mask_sse2(p);
#else
    return space_mask_portable(p);
#endif
}

}  // namespace io::detail

#endif
