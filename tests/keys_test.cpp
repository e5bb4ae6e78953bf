// tally-scan's key searches: every kernel that this machine can run against
// the portable loop, on every fill of the table with the match at every
// place; and the keys themselves.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "edges.h"
#include "keys.h"

namespace {

// With TALLY_TEST_BASELINE set, the search chosen for this machine is the
// baseline, whatever the machine has.
const bool baseline = io::detail::baseline_only = std::getenv("TALLY_TEST_BASELINE") != nullptr;

struct kernel {
    const char* name;
    scan::search_kernel search;
    bool runs;  // whether this machine has the instructions it needs
};

const kernel kernels[] = {
    {"chosen", scan::search_for_this_machine().kernel, true},
#if defined(__SSE2__)
    {"sse2", scan::search_sse2, true},
#endif
#if TALLY_IO_WIDE
    {"avx2", scan::search_avx2, io::detail::has_wide_kernels()},
#endif
};

constexpr scan::key x = 0x5a5a5a5a;

// Slots 0 to k-1 hold keys that are not x; past k, x everywhere, so that a
// lane there that is taken shows. The keys that are not x differ from it
// in one bit each, every bit in turn, so that a lane compared in part
// shows too. The search gives slot k its key.
scan::key_table table(std::int32_t k)
{
    scan::key_table t{};
    for (std::int32_t i = 0; i < scan::slots; ++i)
        t.at[i] = i < k ? x ^ (scan::key{1} << (i % 32)) : x;
    t.at[k] = 0;
    return t;
}

TEST(KeySearch, EveryKernelAgreesWithThePortableLoopOnEveryFillAndMatch)
{
    for (const kernel& c : kernels) {
        SCOPED_TRACE(c.name);
        if (!c.runs) {
            std::printf("[ SKIPPED  ] %s: this machine lacks its instructions\n", c.name);
            continue;
        }
        // k slots filled before slot k, and x at every one of them and at k
        // itself, found from slot 0, from the last lane of the step before
        // the match's (the lanes skipped in the first step must count in
        // the next), and from the match itself; slot k's old key x or not.
        for (std::int32_t k = 0; k < scan::slots; ++k)
            for (scan::key old : {scan::key{0}, x}) {
                scan::key_table want = table(k);
                scan::key_table got = want;
                for (std::int32_t match = 0; match <= k; ++match) {
                    const scan::key other = want.at[match];
                    want.at[match] = got.at[match] = x;
                    const std::int32_t before = match >= scan::step
                                                    ? (match | (scan::step - 1)) - scan::step
                                                    : 0;
                    for (std::int32_t from : {0, before, match}) {
                        want.at[k] = got.at[k] = old;
                        std::int32_t expected = scan::search_portable(want, k, x, from);
                        std::int32_t found = c.search(got, k, x, from);
                        scan::key_table by_search = want;
                        by_search.at[k] = old;
                        if (scan::key_search{c.search}(by_search, k, x, from) != match) {
                            ADD_FAILURE() << "k " << k << ", its old key " << old << ", match at "
                                          << match << ", from " << from << ": the search with "
                                          << "this kernel ends elsewhere";
                            return;
                        }
                        bool same_tables = std::memcmp(got.at, want.at, sizeof got.at) == 0;
                        if (found != expected || found != match || !same_tables) {
                            ADD_FAILURE() << "k " << k << ", its old key " << old << ", match at "
                                          << match << ", from " << from << ": found " << found
                                          << ", the portable loop " << expected
                                          << (same_tables ? "" : "; the tables after differ");
                            return;
                        }
                    }
                    if (match < k)
                        want.at[match] = got.at[match] = other;
                }
            }
    }
}

// The baseline when asked; otherwise the widest kernel that the machine
// runs.
TEST(KeySearch, TheChosenKernelIsTheBaselineWhenAsked)
{
    scan::search_kernel chosen = scan::search_for_this_machine().kernel;
#if TALLY_IO_WIDE
    if (!baseline && io::detail::has_wide_kernels()) {
        EXPECT_EQ(chosen, scan::search_avx2);
        return;
    }
#endif
#if defined(__SSE2__) && !defined(TALLY_PORTABLE)
    EXPECT_EQ(chosen, scan::search_sse2);
#else
    EXPECT_EQ(chosen, scan::search_portable);
#endif
}

// The key tells apart words that differ in length alone, or in any byte
// that it is made of: a search then compares no words it need not.
TEST(Key, WordsThatDifferInLengthOrInTheirEndsHaveDifferentKeys)
{
    std::set<std::string> words;
    std::set<scan::key> keys;
    for (char c : {'a', '\0', '\xff'})
        for (std::size_t n = 0; n <= 40; ++n) {
            std::string w(n, c);
            words.insert(w);
            keys.insert(scan::key_of(w));
            // One byte changed at each end: the first and the last.
            for (std::size_t at : {std::size_t{0}, n - 1}) {
                if (n == 0 || (at == 0 && n == 1))
                    continue;
                std::string v = w;
                v[at] = 'b';
                words.insert(v);
                keys.insert(scan::key_of(v));
            }
        }
    EXPECT_EQ(keys.size(), words.size());
}

TEST(Key, EqualWordsHaveEqualKeysWhateverTheBytesAfterThem)
{
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string a(n, 'q');
        std::string b = std::string(n, 'q') + std::string(40, 'z');
        b.resize(n);
        EXPECT_EQ(scan::key_of(a), scan::key_of(b)) << n;
    }
}

}  // namespace
