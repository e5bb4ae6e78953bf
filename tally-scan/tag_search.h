// tally-scan's table of tags, and the search for the first slot with a
// given tag: its kernel for each implementation of the kernels.
#ifndef TALLY_SCAN_TAG_SEARCH_H
#define TALLY_SCAN_TAG_SEARCH_H

#include <cstdint>

#include "list.h"
#include "tag.h"

namespace scan {

// Tags are compared a step at a time, from a whole step's start, and the
// search ends in slot k's step at the latest. The wide searches unroll
// their loop by `unroll`: each pass compares a group of `unroll` steps.
// The table is a whole number of steps, aligned to one, with unroll - 1
// steps of room past its last slot: a group may load up to unroll - 1
// steps past slot k's, in that room when slot k is in the last steps, and
// a lane of them found to have the tag stands for slot k. No load leaves
// the table.
constexpr std::int32_t step = 32;
constexpr std::int32_t unroll = 4;
constexpr std::int32_t slots = 1024;
static_assert(slots % step == 0);

struct tag_table {
    alignas(step * sizeof(tag)) tag at[slots + (unroll - 1) * step];
};

// Returns the first slot from `from` on whose tag is x, slot k taken to
// have it: slot k at the latest, so `from` must not pass k. Slot k has the
// tag x after a search that returns k; after another, its tag is x or as it
// was. The tags of the other slots stay.
using search_kernel = std::int32_t (*)(tag_table& tags, std::int32_t k, tag x, std::int32_t from);

// One slot at a time, on every machine: the others are checked against it.
std::int32_t search_portable(tag_table& tags, std::int32_t k, tag x, std::int32_t from);

// The search of implementation `i`, or null where it is not supported.
search_kernel search_on(const kernels::implementation& i);

// The search for a word's tag x, from slot `from` on, with a kernel: the
// next slot whose tag is x, slot k at the latest. A search starts from slot
// 1 at least, as slot 0 is compared word to word before any tag is made:
// slot 0's tag is never looked at, and a repeat of the first word, the
// commonest, costs one comparison. The kernel is out of line, so that the
// loop around it keeps its counters in registers.
struct tag_search {
    search_kernel kernel;
    std::int32_t operator()(tag_table& tags, std::int32_t k, tag x, std::int32_t from) const
    {
        return kernel(tags, k, x, from);
    }
};

// The search of the implementation taken (kernels::chosen()).
tag_search search_for_this_machine();

}  // namespace scan

#endif
