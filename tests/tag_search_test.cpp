// tally-scan's tag searches: the search of every implementation that this
// machine runs against the portable loop, on every fill of the table with
// the match at every place; and the tags themselves.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

#include "list.h"
#include "tag.h"
#include "tag_search.h"

namespace {

// With TALLY_TEST_BASELINE set, the search taken is the baseline's,
// whatever the machine has.
const bool baseline = std::getenv("TALLY_TEST_BASELINE") != nullptr;
const bool baseline_taken = baseline && kernels::choose(kernels::baseline.name);

constexpr scan::tag x = 0x5a5a;

// Slots 0 to k-1 hold tags that are not x; past k, `past` everywhere, the
// room past the last slot too: x, so that a lane there that is taken for
// itself shows, or 0, as in the program, so that a search that finds x in
// no lane at all shows. The tags that are not x differ from it in one bit
// each, every bit in order, so that a lane compared in part shows too. Slot
// k's own tag is 0 or x (`old` below): a search must end at k whichever it
// is, and give it x when it does.
scan::tag_table table(std::int32_t k, scan::tag past = x)
{
    scan::tag_table t{};
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(std::size(t.at)); ++i)
        t.at[i] = i < k ? static_cast<scan::tag>(x ^ 1U << (i % 16)) : past;
    t.at[k] = 0;
    return t;
}

TEST(TagSearch, EveryKernelAgreesWithThePortableLoopOnEveryFillAndMatch)
{
    for (const kernels::implementation& i : kernels::list) {
        SCOPED_TRACE(i.name);
        const scan::search_kernel search = scan::search_on(i);
        EXPECT_EQ(search != nullptr, kernels::supported(i));
        if (!search) {
            std::printf("[ SKIPPED  ] %s: not in this build, or not on this machine\n", i.name);
            continue;
        }
        // The portable loop itself runs once: run again on the same table
        // it could only agree with itself. Its answer is checked against
        // the match.
        const bool portable = search == scan::search_portable;
        // k slots filled before slot k, and x at every one of them and at k
        // itself, found from slot 0, from the last lane of the step before
        // the match's (the lanes skipped in the first step must count in
        // the next), from halfway to the match (most often a lane inside a
        // step that the search goes past), and from the match itself; slot
        // k's old tag x or not, and x past k, or 0 there and at k, where a
        // search that ends at k finds x nowhere.
        // Past slot 0, the slots before `from` hold x as well, or not: they
        // are not to be taken, though a kernel may load them with the lanes
        // that it compares.
        for (std::int32_t k = 0; k < scan::slots; ++k)
            for (auto [old, past] : {std::pair<scan::tag, scan::tag>{0, x}, {x, x}, {0, 0}}) {
                scan::tag_table want = table(k, past);
                for (std::int32_t match = 0; match <= k; ++match) {
                    const scan::tag other = want.at[match];
                    want.at[match] = x;
                    const std::int32_t before = match >= scan::step
                                                    ? (match | (scan::step - 1)) - scan::step
                                                    : 0;
                    for (std::int32_t from : {0, before, match / 2, match})
                        for (bool decoys : {false, true}) {
                            if (decoys && from == 0)
                                continue;
                            scan::tag_table w = want;
                            if (decoys)
                                for (std::int32_t j = 0; j < from; ++j)
                                    w.at[j] = x;
                            w.at[k] = old;
                            std::int32_t expected = -1;
                            std::int32_t found = -1;
                            bool same_tables = true;
                            if (portable) {
                                expected = found = scan::search_portable(w, k, x, from);
                            } else {
                                scan::tag_table got = w;
                                expected = scan::search_portable(w, k, x, from);
                                found = search(got, k, x, from);
                                // Slot k's tag is x after a search that
                                // ends there; after another, x or its own.
                                same_tables = got.at[k] == x || (found != k && got.at[k] == old);
                                got.at[k] = w.at[k];
                                same_tables = same_tables &&
                                              std::memcmp(got.at, w.at, sizeof got.at) == 0;
                            }
                            if (found != expected || found != match || !same_tables) {
                                ADD_FAILURE()
                                    << "k " << k << ", its old tag " << old << ", past it " << past
                                    << ", match at " << match << ", from " << from
                                    << (decoys ? ", the tag in every slot before it" : "")
                                    << ": found " << found << ", the portable loop " << expected
                                    << (same_tables ? "" : "; the tables after differ");
                                return;
                            }
                        }
                    if (match < k)
                        want.at[match] = other;
                }
            }
    }
}

// A search ends in slot k's step: none loads past the table's room, even
// where nothing before slot k has the tag and k is in the last steps. The
// table ends where a page that cannot be read begins, so that a load past
// it ends the test.
TEST(TagSearch, NoSearchLoadsPastTheTable)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t room = (sizeof(scan::tag_table) + page - 1) / page * page;
    void* map = mmap(nullptr, room + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1,
                     0);
    ASSERT_NE(map, MAP_FAILED);
    char* guard = static_cast<char*>(map) + room;
    ASSERT_EQ(mprotect(guard, page, PROT_NONE), 0);
    auto* tags = reinterpret_cast<scan::tag_table*>(guard - sizeof(scan::tag_table));
    for (const kernels::implementation& i : kernels::list) {
        const scan::search_kernel search = scan::search_on(i);
        if (!search)
            continue;
        SCOPED_TRACE(i.name);
        for (std::int32_t k = scan::slots - scan::unroll * scan::step; k < scan::slots; ++k)
            for (std::int32_t from : {0, k & ~(scan::step - 1), k}) {
                *tags = table(k);
                EXPECT_EQ(search(*tags, k, x, from), k) << "k " << k << ", from " << from;
            }
    }
    munmap(map, room + page);
}

// The search taken is the chosen implementation's: the baseline's when
// asked, otherwise the best that the machine runs.
TEST(TagSearch, TheSearchTakenIsTheChosenImplementations)
{
    EXPECT_EQ(baseline, baseline_taken);
    EXPECT_EQ(scan::search_for_this_machine().kernel, scan::search_on(kernels::chosen()));
    if (baseline) {
        EXPECT_EQ(&kernels::chosen(), &kernels::baseline);
    }
}

// Words of 0 to 80 bytes of one byte, or of a counter's frame repeated:
// the families of words that differ at one byte, or in length alone.
std::string family_word(int fill, std::size_t n)
{
    constexpr char frame[] = "file0001.txt/";
    std::string w(n, "a\0\xff"[fill % 3]);
    if (fill == 3)
        for (std::size_t i = 0; i < n; ++i)
            w[i] = frame[i % (sizeof frame - 1)];
    return w;
}

constexpr int fills = 4;

// A tag made of every byte: a word and the same word with one byte
// changed, at any place from 0 to 64, share a tag no more often than
// chance gives 16-bit tags, one pair in 65536; here at most four times
// that and one more (at the time of writing, 1 pair of 37440). A tag that
// leaves out a byte anywhere shares it for every change of that byte.
TEST(Tag, WordsThatDifferAtOneByteShareATagNoMoreThanByChance)
{
    long pairs = 0;
    long shared = 0;
    for (int fill = 0; fill < fills; ++fill)
        for (std::size_t n = 1; n <= 80; ++n) {
            const std::string w = family_word(fill, n);
            for (std::size_t at = 0; at < n && at <= 64; ++at)
                for (int change : {0x01, 0x80, 0x3c}) {
                    std::string v = w;
                    v[at] = static_cast<char>(v[at] ^ change);
                    ++pairs;
                    shared += scan::tag_of(v) == scan::tag_of(w);
                }
        }
    EXPECT_LE(shared, pairs * 4 / 65536 + 1) << "of " << pairs << " pairs";
}

// Words of the same bytes that differ in length alone, from 0 to 80 bytes:
// all different tags.
TEST(Tag, WordsThatDifferInLengthAloneHaveDifferentTags)
{
    for (int fill = 0; fill < fills; ++fill) {
        std::set<scan::tag> tags;
        for (std::size_t n = 0; n <= 80; ++n)
            tags.insert(scan::tag_of(family_word(fill, n)));
        EXPECT_EQ(tags.size(), 81U) << "fill " << fill;
    }
}

TEST(Tag, EqualWordsHaveEqualTagsWhateverTheBytesAfterThem)
{
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string a(n, 'q');
        std::string b = std::string(n, 'q') + std::string(40, 'z');
        b.resize(n);
        EXPECT_EQ(scan::tag_of(a), scan::tag_of(b)) << n;
    }
}

// The tags of the words of 0 to 24 bytes that begin two texts, one of
// letters and one of bytes from 0xff down, as x86-64 makes them: a machine
// that takes a block's bytes in its own order (a big-endian one), or a
// byte's sign, makes other tags, and a table of tags from one machine would
// mean other words on another.
TEST(Tag, WordsHaveTheSameTagsOnEveryMachine)
{
    struct fixed {
        std::size_t length;
        scan::tag letters;
        scan::tag high;
    };
    // clang-format off
    constexpr fixed table[] = {
        { 0, 0x0000, 0x0000}, { 1, 0x18ba, 0x58de}, { 2, 0xd534, 0x99e1}, { 3, 0xc033, 0x3db6},
        { 4, 0xbd8f, 0x1a9f}, { 5, 0xf618, 0x5263}, { 6, 0xe884, 0xf8a5}, { 7, 0x98d5, 0xcc8e},
        { 8, 0xcbf2, 0x9529}, { 9, 0xae64, 0x6e53}, {10, 0xaff5, 0xed98}, {11, 0xfe5f, 0x732c},
        {12, 0xa9db, 0x3b2a}, {13, 0x2b23, 0x7f38}, {14, 0xa96b, 0x7145}, {15, 0x4ddd, 0x8449},
        {16, 0x64f9, 0x7b84}, {17, 0x4e98, 0x7228}, {18, 0xcdcf, 0xe189}, {19, 0x046c, 0xeb0c},
        {20, 0x7ed6, 0xc4d9}, {21, 0xd05d, 0x69d7}, {22, 0x5c83, 0x3882}, {23, 0x62a1, 0x07e5},
        {24, 0x571b, 0x0dd7},
    };
    // clang-format on
    const std::string letters = "abcdefghijklmnopqrstuvwx";
    std::string high;
    for (int i = 0; i < 24; ++i)
        high += static_cast<char>(0xff - 9 * i);
    for (const fixed& f : table) {
        EXPECT_EQ(scan::tag_of(letters.substr(0, f.length)), f.letters) << f.length << " letters";
        EXPECT_EQ(scan::tag_of(high.substr(0, f.length)), f.high) << f.length << " high bytes";
    }
}

// The pair that tally-scan's program cases rely on to share a tag: made
// of other bytes, the tag gives another pair.
TEST(Tag, TheProgramCasesPairSharesATag)
{
    EXPECT_EQ(scan::tag_of("k9"), scan::tag_of("k183"));
}

}  // namespace
