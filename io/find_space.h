// Finding the first white-space byte of a range: eight bytes a step, or 64.
#ifndef TALLY_IO_FIND_SPACE_H
#define TALLY_IO_FIND_SPACE_H

#include <bit>
#include <cstdint>

#include "bytes.h"
#include "space.h"

namespace io::detail {

// The first white-space byte in [p, e), or e: eight bytes a step, then the
// tail one by one.
inline const char* find_space_8(const char* p, const char* e)
{
    while (e - p >= 8) {
        if (std::uint64_t m = kernels::space_bytes(lib::load<std::uint64_t>(p))) {
            int bit = std::endian::native == std::endian::little ? std::countr_zero(m)
                                                                 : std::countl_zero(m);
            return p + bit / 8;
        }
        p += 8;
    }
    while (p < e && !kernels::is_space(*p))
        ++p;
    return p;
}

// The same, 64 bytes a step while there are that many, then eight: for the
// bytes of long words.
inline const char* find_space_64(const char* p, const char* e)
{
    for (; e - p >= 64; p += 64)
        if (std::uint64_t m = kernels::space_mask(p))
            return p + std::countr_zero(m);
    return find_space_8(p, e);
}

}  // namespace io::detail

#endif
