// The white-space kernels against is_space, exhaustively: every byte value at
// every position of a 64-byte block, on backgrounds of white space and not.
// Every implementation of the list that this machine runs is tested,
// whichever is chosen; so are the edge finders built on them.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bits.h"
#include "edges.h"
#include "find_space.h"
#include "list.h"
#include "space.h"

namespace {

using kernels::is_space;

// Both white space and not; 0xa0 and 0x89 are the high-bit twins of the
// space and the tab.
const unsigned char backgrounds[] = {'a', ' ', '\t', '\r', 0x00, 0x89, 0xa0, 0xff};

// Calls `check(block)` for every block of 64 bytes that has one byte value
// at one position on one background; stops at the first that it fails.
template <class check_block>
void every_block(check_block check)
{
    for (unsigned char background : backgrounds)
        for (int at = 0; at < 64; ++at)
            for (int value = 0; value < 256; ++value) {
                std::string block(64, static_cast<char>(background));
                block[static_cast<std::size_t>(at)] = static_cast<char>(value);
                if (!check(block)) {
                    ADD_FAILURE() << "background 0x" << std::hex << int{background} << ", byte 0x"
                                  << value << std::dec << " at " << at;
                    return;
                }
            }
}

std::uint64_t expected_mask(const std::string& block)
{
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < 64; ++i)
        if (is_space(block[i]))
            mask |= std::uint64_t{1} << i;
    return mask;
}

TEST(SpaceMask, EveryKernelAgreesWithIsSpaceOnEveryByteAtEveryPosition)
{
    for (const kernels::implementation& i : kernels::list) {
        SCOPED_TRACE(i.name);
        kernels::mask_kernel mask = kernels::space_mask_on(i);
        EXPECT_EQ(mask != nullptr, kernels::supported(i));
        if (!mask) {
            std::printf("[ SKIPPED  ] %s: not in this build, or not on this machine\n", i.name);
            continue;
        }
        every_block(
            [&](const std::string& block) { return mask(block.data()) == expected_mask(block); });
    }
}

TEST(SpaceMask, IsSpaceIsTheSixBytes)
{
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(is_space(static_cast<char>(b)),
                  b == ' ' || b == '\t' || b == '\n' || b == '\v' || b == '\f' || b == '\r')
            << b;
}

// find_space_8 and find_space_64 on ranges of two such blocks in a row:
// whole 64-byte steps, eight-byte steps, and the byte-by-byte tails after
// each.
TEST(FindSpace, BothAgreeWithIsSpaceOnEveryByteAtEveryPosition)
{
    const std::pair<std::size_t, std::size_t> ranges[] = {
        {0, 64}, {0, 1}, {0, 7}, {0, 9}, {3, 64}, {0, 128}, {1, 128}, {57, 128}, {0, 100}};
    every_block([&](const std::string& block) {
        std::string two = block + block;
        const char* p = two.data();
        for (auto [from, to] : ranges) {
            std::size_t first = from;
            while (first < to && !is_space(two[first]))
                ++first;
            if (io::detail::find_space_8(p + from, p + to) != p + first ||
                io::detail::find_space_64(p + from, p + to) != p + first)
                return false;
        }
        return true;
    });
}

// Where words begin and end, from every edge finder this machine runs, on the
// stretches with the most edges (a word or a space at every byte) and the
// fewest: against is_space, and written within edge_room.
TEST(WordEdges, EveryFinderAgreesWithIsSpaceWithinItsRoom)
{
    constexpr std::uint32_t untouched = 0xdeadbeef;
    const char* const patterns[] = {"a ", " a", "ab ", "a", " "};
    for (const kernels::implementation& i : kernels::list) {
        SCOPED_TRACE(i.name);
        kernels::edge_finder find = kernels::edges_on(i);
        EXPECT_EQ(find != nullptr, kernels::supported(i));
        if (!find)
            continue;  // not in this build, or not on this machine
        for (const char* pattern : patterns)
            for (std::size_t from : {0, 1, 63})
                for (std::size_t length = 0; length <= 4096; length += length < 200 ? 1 : 487) {
                    SCOPED_TRACE(testing::Message()
                                 << '"' << pattern << "\" from " << from << " length " << length);
                    std::string buf;
                    while (buf.size() < from + length)
                        buf += pattern;
                    buf.resize(from + length);
                    buf.append(64, 'x');  // may be read, but the stretch ends at `to`
                    const std::size_t to = from + length;
                    std::vector<std::uint32_t> want;
                    for (std::size_t p = from; p <= to; ++p) {
                        bool space = p == to || is_space(buf[p]);
                        bool before = p == from || is_space(buf[p - 1]);
                        if (space != before)
                            want.push_back(static_cast<std::uint32_t>(p));
                    }
                    const std::size_t room = kernels::edge_room(length);
                    std::vector<std::uint32_t> out(room + 16, untouched);
                    auto n = static_cast<std::size_t>(find(buf.data(), from, to, out.data()) -
                                                      out.data());
                    // The end of a word at the end of the stretch may be left out.
                    if (n + 1 == want.size() && want.back() == to)
                        want.pop_back();
                    ASSERT_LE(n, room);
                    ASSERT_EQ(
                        std::vector(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)),
                        want);
                    for (std::size_t i = room; i < out.size(); ++i)
                        ASSERT_EQ(out[i], untouched) << "written past its room at " << i;
                }
    }
}

TEST(CountBits, AgreesWithPopcountAtTheLimits)
{
    const std::uint64_t values[] = {0,
                                    1,
                                    std::uint64_t{1} << 63,
                                    ~std::uint64_t{0},
                                    ~std::uint64_t{0} >> 1,
                                    0x5555555555555555,
                                    0xaaaaaaaaaaaaaaaa,
                                    0x8000000000000001,
                                    0x0123456789abcdef,
                                    0xff00ff00ff00ff00};
    for (std::uint64_t x : values)
        EXPECT_EQ(lib::count_bits(x), std::popcount(x)) << std::hex << x;
}

}  // namespace
