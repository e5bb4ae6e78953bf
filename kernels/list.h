// The list of kernel implementations, best first: what each needs, which
// this build has, and which one the programs take.
#ifndef TALLY_KERNELS_LIST_H
#define TALLY_KERNELS_LIST_H

#include <cstddef>
#include <iterator>
#include <span>
#include <string_view>

#include "cpu.h"

// The implementations this build has, 1 or 0; the only place that decides
// it. TALLY_PORTABLE leaves the portable one alone.
#if defined(__x86_64__) && !defined(TALLY_PORTABLE)
#define TALLY_KERNELS_AVX512 1
#define TALLY_KERNELS_AVX2 1
#else
#define TALLY_KERNELS_AVX512 0
#define TALLY_KERNELS_AVX2 0
#endif
#if defined(__SSE2__) && !defined(TALLY_PORTABLE)
#define TALLY_KERNELS_SSE2 1
#else
#define TALLY_KERNELS_SSE2 0
#endif

// A user's kernel for an entry where the build has it, null where not: the
// entries of the users' tables, which name no kernel that is not built.
#if TALLY_KERNELS_AVX512
#define TALLY_IF_AVX512(kernel) kernel
#else
#define TALLY_IF_AVX512(kernel) nullptr
#endif
#if TALLY_KERNELS_AVX2
#define TALLY_IF_AVX2(kernel) kernel
#else
#define TALLY_IF_AVX2(kernel) nullptr
#endif
#if TALLY_KERNELS_SSE2
#define TALLY_IF_SSE2(kernel) kernel
#else
#define TALLY_IF_SSE2(kernel) nullptr
#endif

namespace kernels {

// One set of kernels, for the machines that have every feature it needs.
// Each user of the list (the edge finder, tally-scan's search) gives a
// kernel of its own for each entry, in the list's order.
struct implementation {
    const char* name;
    bool built;  // whether this build has its kernels
    std::span<const feature> needs;
};

inline constexpr feature avx512_needs[] = {feature::avx512f, feature::avx512bw, feature::avx2,
                                           feature::bmi1, feature::popcnt};
inline constexpr feature avx2_needs[] = {feature::avx2, feature::bmi1, feature::popcnt};
inline constexpr feature sse2_needs[] = {feature::sse2};

inline constexpr implementation list[] = {
    {"avx512", TALLY_KERNELS_AVX512 != 0, avx512_needs},
    {"avx2", TALLY_KERNELS_AVX2 != 0, avx2_needs},
    {"sse2", TALLY_KERNELS_SSE2 != 0, sse2_needs},
    {"portable", true, {}},  // plain 64-bit arithmetic, on every machine
};
inline constexpr std::size_t count = std::size(list);

// The implementation named `name`, or null.
constexpr const implementation* find(std::string_view name)
{
    for (const implementation& i : list)
        if (name == i.name)
            return &i;
    return nullptr;
}

// The entry that the inline helpers of every build use (io's search for
// the end of a long word): SSE2 where the build has it, or else portable.
inline constexpr const implementation& baseline = *find(TALLY_KERNELS_SSE2 ? "sse2" : "portable");

// Whether this build has `i` and this machine has every feature it needs.
bool supported(const implementation& i);

// The one taken: the one chosen by name, if any, or else the first
// supported (portable at the latest).
const implementation& chosen();

// From now on, chosen() gives the implementation named `name`: false, and
// no change, where there is none of that name or it is not supported.
// For tests and benchmarks; the programs take the first supported.
bool choose(std::string_view name);

// Back to the first supported.
void choose_best();

// A user's kernel for one entry of the list, by the entry's name: each user
// gives a table of them, one for each entry, in the list's order, null
// where the build has none, and checks it with follows_list.
template <class kernel>
struct named {
    std::string_view name;
    kernel run;
};

// Whether the table names the list's entries, all of them, in its order: a
// table out of step with the list would hand one implementation's kernel
// to another's machines. (That a kernel is there just where its entry is
// supported, the tests check: a function's address is no constant under
// every build's flags.)
template <class kernel>
consteval bool follows_list(const named<kernel> (&table)[count])
{
    for (std::size_t e = 0; e < count; ++e)
        if (table[e].name != list[e].name)
            return false;
    return true;
}

// The user's kernel for `i` from its table: null where `i` is not
// supported.
template <class kernel>
kernel kernel_for(const implementation& i, const named<kernel> (&table)[count])
{
    return supported(i) ? table[static_cast<std::size_t>(&i - list)].run : nullptr;
}

}  // namespace kernels

#endif
