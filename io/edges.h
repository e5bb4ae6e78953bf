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
// eight at a time, up to 7 more past the last.
constexpr std::size_t edge_room(std::size_t bytes)
{
    return bytes + 1 + 7;
}

// Set by tests and benchmarks alone: readers that make their first read
// from then on keep to the baseline kernels on any machine.
inline constinit bool baseline_only = false;

// AVX2, BMI1 and POPCNT where the machine has them, unless baseline_only
// is set; the baseline otherwise.
edge_finder edges_for_this_machine();

}  // namespace io::detail

#endif
