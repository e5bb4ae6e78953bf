// tally-scan's wide search, written once over an instruction set's
// primitives: AVX2 and AVX-512 give the primitives, this gives the plan.
#ifndef TALLY_SCAN_SEARCH_PLAN_H
#define TALLY_SCAN_SEARCH_PLAN_H

#include <bit>
#include <cstddef>
#include <cstdint>

#include "tag_search.h"

namespace scan {

// The lanes of a step from `from` on, as bits, `per` bits a lane: the
// lanes before it decide nothing.
template <class bits, int per = 1>
constexpr bits lanes_from(std::int32_t from)
{
    return ~bits{0} << (per * (from % step));
}

// A search's answer from i, the first slot from `from` on whose tag is x
// in the table as it stands, or any number past the last slot when there
// is none: slot k where i is not before it. Slot k, the word's own, is
// taken to have x without a look: it ends the search there. It is given x
// where the search ends at it, as the word is new and stays.
//
// Slot k's tag is not stored before the search, to be loaded back by it:
// the whole vector that holds it would have to be stored, and every
// search's loads would wait on the last one's store, by store-to-load
// forwarding at best: a chain from word to word through memory.
// A tag past k, or slot k's old one, may be x: i is then k or past it, and
// the answer k, as it would be.
inline std::int32_t ended_at(tag_table& tags, std::int32_t k, tag x, std::int32_t i)
{
    if (i < k)
        return i;
    tags.at[k] = x;
    return k;
}

// The search, from `from` to slot k's step: the i that ended_at takes.
// The answer is made outside the plan, where its vectors are gone: a
// store to the table, made inside, kept GCC 12 from holding them in
// registers alone, and it stored them to the stack at every search that
// took groups.
//
// In `from`'s step the lanes before `from` are masked off. Which steps are
// compared, and how, depends on k and `from`:
// - Slot k in `from`'s step: that step alone, one compare.
// - Slot k within a group of `unroll` steps from `from`'s: all of them at
//   once, each 64-bit mask (64 / per lanes) counted by TZCNT and the counts
//   chained with no branch. A branch on whether `from`'s step alone holds
//   the tag went either way over 40 to 100 words drawn evenly or by Zipf's
//   law; without it a search takes 0.73 of the time over 100.
// - Further: `from`'s step first, alone, as a search that starts next to
//   where it ends, the commonest there, costs one compare. Past it no
//   branch waits on where the tag is, as it would be missed as often as
//   not: a group of chained masks where one is left, or else a group at a
//   time from the last group back, where each lane of each column (the
//   group's step j, for every group) keeps the first slot of the lowest
//   group whose tag there is x, and the lowest slot of them all, with the
//   column's and the lane's offsets, is their horizontal minimum.
// How many groups a search takes depends on k and `from` alone.
//
// `isa` holds the instruction set's vectors, made from x. The plan passes
// it no vector and takes none back: the plan is compiled for no instruction
// set until it is inlined into one's own function, and a vector passed
// across such a call changes the ABI (clang refuses it, g++ warns). Its
// primitives are
//   per, the bits of a lane in a mask; same_in_step(p, among), the lanes
//     among `among` of the step at p whose tag is x; same_64(p), the same
//     for all the 64 / per lanes from p;
//   start(n), n the first slot of the group taken first (the last one),
//     and 0xffff, above every slot, in each lane of each column j;
//     record(j, w), where the step at w has x, column j's lanes there take
//     the group's first slot, or that slot + j * step where the isa keeps
//     a vector a column; next_group(), the group before becomes the one
//     taken;
//   first(), the lowest over every lane of every column of its slot ORed
//     with what of j * step + the lane it does not hold yet: a group's
//     first slot is a multiple of a group, which that offset is under, so
//     that the OR adds it where the lane had x and leaves 0xffff where it
//     had none.
template <class isa>
[[gnu::always_inline]] inline std::int32_t search_plan(tag_table& tags, std::int32_t k, tag x,
                                                       std::int32_t from)
{
    constexpr std::int32_t per = isa::per;
    constexpr std::ptrdiff_t group = std::ptrdiff_t{unroll} * step;
    isa s(x);

    const tag* p = tags.at + (from & ~(step - 1));
    const tag* const last = tags.at + (k & ~(step - 1));

    // The group's 64-bit masks from q on, from the last back, the first
    // one's lanes `among` alone: a mask's count is 64 where it has none,
    // and then the count of the masks after it is added; -(t >> 6) is all
    // ones for t = 64 alone. With AVX2's two bits a lane, a mask a step,
    // and the tag at slot 37 from q (step 1, lane 5), the counts of steps 3
    // to 0 may be 0 (a tag past slot k), 6 (slot k's old tag), 10 and 64:
    // i = 0, then 6, then 10 + (0 & 6) = 10, then 64 + (-1 & 10) = 74, and
    // 74 / 2 = 37.
    const auto chained = [&s, &tags](const tag* q, std::uint64_t among) {
        constexpr std::ptrdiff_t lanes = 64 / per;
        constexpr std::ptrdiff_t masks = group / lanes;
        auto i = static_cast<std::int32_t>(std::countr_zero(s.same_64(q + (masks - 1) * lanes)));
        for (std::ptrdiff_t j = masks - 2; j >= 0; --j) {
            const std::uint64_t m = s.same_64(q + j * lanes) & (j == 0 ? among : ~std::uint64_t{0});
            const auto t = static_cast<std::int32_t>(std::countr_zero(m));
            i = t + (-(t >> 6) & i);
        }
        return static_cast<std::int32_t>(q - tags.at) + i / per;
    };
    if (p != last && last - p < group)
        return chained(p, lanes_from<std::uint64_t, per>(from));

    using step_mask = typename isa::step_mask;
    const step_mask found = s.same_in_step(p, lanes_from<step_mask, per>(from));
    if (found || p == last)
        return static_cast<std::int32_t>(p - tags.at) + std::countr_zero(found) / per;
    p += step;
    if (last - p < group)
        return chained(p, ~std::uint64_t{0});

    // Column j keeps, for each lane, the first slot from p's step on of the
    // lowest group whose step j has x there: the groups are taken from the
    // last back, so a lower group's slot overwrites a higher one's.
    const auto groups = static_cast<std::int32_t>((last - p) / group) + 1;
    static_assert(std::has_single_bit(unsigned{group}) && slots + group < 0xffff,
                  "a group's first slot ORed with an offset within the group adds it");
    s.start(static_cast<short>((groups - 1) * group));
    for (std::int32_t g = groups; g-- > 0;) {
#pragma GCC unroll 4
        for (std::int32_t j = 0; j < unroll; ++j)
            s.record(j, p + std::ptrdiff_t{unroll * g + j} * step);
        s.next_group();
    }
    return static_cast<std::int32_t>(p - tags.at) + s.first();
}

}  // namespace scan

#endif
