// Where the words of a stretch of bytes begin and end, found 64 bytes at a
// time with the fastest kernels that the machine has.
#ifndef TALLY_IO_EDGES_H
#define TALLY_IO_EDGES_H

#include <cstddef>
#include <cstdint>

namespace io::detail {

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

// Set by tests and benchmarks alone: readers that make their first read
// from then on keep to the baseline kernels on any machine.
inline constinit bool baseline_only = false;

// The edge finders, from the baseline to the widest.
enum class edge_kernels { baseline, avx2, avx512 };

// The finder on those kernels, or null where this build or this machine
// has not got them.
edge_finder edges_on(edge_kernels kernels);

// The widest that the machine has (AVX-512BW, or AVX2, BMI1 and POPCNT),
// unless baseline_only is set; the baseline otherwise.
edge_finder edges_for_this_machine();

}  // namespace io::detail

#endif
