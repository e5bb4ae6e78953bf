// The edge finders: where the words of a stretch of bytes begin and end,
// found 64 bytes at a time, one finder for each implementation.
#ifndef TALLY_KERNELS_EDGES_H
#define TALLY_KERNELS_EDGES_H

#include <cstddef>
#include <cstdint>

#include "list.h"

namespace kernels {

// Writes where the words of bytes [from, to) of `buf` begin and end, in
// pairs of offsets, and returns the end of the offsets found. The byte
// before `from` counts as white space; up to 64 bytes past `to` may be
// read. A word that runs to `to` ends there, but when to - from is a whole
// number of 64-byte blocks it is left open: the offsets found are then odd
// in number. `out` must have room for edge_room(to - from) offsets.
using edge_finder = std::uint32_t* (*)(const char* buf, std::size_t from, std::size_t to,
                                       std::uint32_t* out);

// The room an edge finder needs for a stretch of `bytes` bytes: at most an
// offset for each byte and one for the stretch's end, and, as it writes them
// eight or sixteen at a time (a store of sixteen may start right after the
// last), up to 16 more past the last.
constexpr std::size_t edge_room(std::size_t bytes)
{
    return bytes + 1 + 16;
}

// The finder of implementation `i`, or null where it is not supported.
edge_finder edges_on(const kernels::implementation& i);

}  // namespace kernels

#endif
