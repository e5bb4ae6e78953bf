// tally-set's tuning limits: where the tree changes walks, batches and heads, and why there.
#ifndef TALLY_SET_TUNING_H
#define TALLY_SET_TUNING_H

#include <algorithm>
#include <cstddef>

#if __has_include(<unistd.h>)
#include <unistd.h>
#endif

#include "node.h"

namespace tally_set {

// How many nodes of `size` bytes three quarters of the second level of
// cache holds: at least 8192, which fit the second level of most machines
// and are taken where its size is not known, at most 131072.
inline std::size_t nodes_in_cache(std::size_t size)
{
    long bytes = 0;
#if defined(_SC_LEVEL2_CACHE_SIZE)
    bytes = ::sysconf(_SC_LEVEL2_CACHE_SIZE);
#endif
    const std::size_t most = bytes > 0 ? static_cast<std::size_t>(bytes) / 4 * 3 / size : 0;
    return std::clamp<std::size_t>(most, 8192, 131072);
}

namespace limits {

// The most nodes of a small tree: one that fits the second level of cache
// beside the words' other bytes, 24576 nodes (768 KiB) of 1 MiB. Its walks
// go in lock step, with no prefetch: its nodes are in the cache already.
// Past it, interleaved walks win, each prefetching its next node.
inline const std::size_t small = nodes_in_cache(sizeof(node));

// The walks of a small tree that run in lock step: enough to hide the
// latency of the cache, few enough that their state stays in registers.
inline constexpr std::size_t lock_step = 8;

// The walks interleaved in a larger tree: a whole batch, so that as many
// cache misses as the batch has words are in flight, while the paths they
// bring in still fit the second level of cache for the insertions after.
inline constexpr std::size_t interleaved = 256;

// The fewest new words of a batch whose ways down are kept for their
// insertion: for fewer, keeping them costs more than walking again.
inline constexpr std::size_t few_ways = 16;

// Words at least this long move in whole rather than being copied, where
// their strings hold little more than them.
inline constexpr std::size_t moved_in = std::size_t{64} << 10;

// The longest head, and how many times it is shortened before it is given
// up: each time, every node is made again.
inline constexpr std::size_t head_most = 64;
inline constexpr int most_shortenings = 4;
// A shorter head is given up: the prefixes part such words already, and
// the head would cost each walk its check.
inline constexpr std::size_t least_head = 8;

}  // namespace limits

}  // namespace tally_set

#endif
