// Random inputs through all three programs, against the model. The seeds are
// fixed and printed, so that a failure can be run again.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "model.h"
#include "run.h"

namespace {

using tally_test::program_command;
using tally_test::quoted;
using tally_test::run;

// Words that tell a careless comparison apart: case pairs, prefixes of each
// other, NUL and 0xFF bytes, a two-byte UTF-8 letter and its one-byte
// Latin-1 twin. Laid out by hand, in groups.
// clang-format off
const std::string alphabet[] = {
    "a", "A", "ab", "aB", "abc", "abd", "b", "ba", "abcd", "abce", "Abcd", "abcde", "abcdf",
    "abdde", "abcdefg", "abcdefh", "bbcdefg", "abcdefgh", "abcdefgi", "abcdefghi", "abcdefghj",
    "abcdefghij",
    std::string("\0", 1), std::string("a\0", 2), std::string("\0a", 2), "\xff", "a\xff",
    "\xff\xff", "\x80", "\xc3\xa9", "\xe9", "\x7f", "0", "-1", "+", "longerwordthanfifteen",
    "longerwordthanfifteen!", "x\x01y",
};
// clang-format on
const char white[] = {' ', '\t', '\n', '\v', '\f', '\r'};

class generator {
public:
    explicit generator(unsigned seed) : rng_(seed) {}

    std::string input()
    {
        std::string s = gaps(0);
        s += count();
        int vocabulary = pick(1, static_cast<int>(std::size(alphabet)));
        int words = pick(0, 24);
        for (int i = 0; i < words; ++i) {
            // Now and then a word right after the count, with no space.
            s += i == 0 && chance(8) ? "" : gaps(1);
            s += alphabet[pick(0, vocabulary - 1)];
        }
        if (chance(2))
            s += gaps(1);
        return s;
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(int one_in) { return pick(1, one_in) == 1; }

    std::string gaps(int at_least)
    {
        std::string s;
        for (int i = pick(at_least, 3); i > 0; --i)
            s += white[pick(0, 5)];
        return s;
    }

    std::string count()
    {
        switch (pick(0, 9)) {
        case 0: return "";                                                 // empty: unreadable
        case 1: return std::string(1, 'x') += std::to_string(pick(0, 9));  // not a number
        case 2: return chance(2) ? "2147483648" : "-2147483649";
        case 3: return chance(2) ? "2147483647" : std::to_string(pick(1001, 5000));
        case 4: return std::string(1, '-') += std::to_string(pick(0, 30));
        default: break;
        }
        std::string sign = chance(4) ? "+" : "";
        std::string zeros(static_cast<std::size_t>(chance(4) ? pick(1, 12) : 0), '0');
        return sign + zeros + std::to_string(pick(0, 30));
    }

    std::mt19937 rng_;
};

std::string written(const tally_model::answer& a)
{
    return a.number ? std::to_string(*a.number) + "\n" : "";
}

// A seed's inputs, in parts: a test a part, so that they run in parallel
// and each stays short where every run starts an emulator. A part makes
// the inputs of the parts before it, and runs none of them.
constexpr int cases = 600;
constexpr int parts = 4;

struct part {
    unsigned seed;
    int number;
};

class Property : public testing::TestWithParam<part> {};

TEST_P(Property, ThreeProgramsAgreeWithTheModel)
{
    const auto [seed, number] = GetParam();
    const int first = number * cases / parts;
    const int last = (number + 1) * cases / parts;
    std::cout << "seed " << seed << ": inputs " << first << " to " << last - 1 << " of " << cases
              << "\n";
    generator gen(seed);
    for (int c = 0; c < first; ++c)
        gen.input();
    int checked = 0;
    for (int c = first; c < last; ++c) {
        std::string in = gen.input();
        tally_model::answers want = tally_model::expected(in);
        const std::pair<const char*, tally_model::answer> runs[] = {
            {"tally-blank", want.blank}, {"tally-scan", want.scan}, {"tally-set", want.set}};
        for (const auto& [program, answer] : runs) {
            tally_test::outcome r = run(program_command(program), in);
            ASSERT_EQ(r.out, written(answer))
                << program << ", seed " << seed << ", case " << c << ": " << quoted(in);
            ASSERT_EQ(r.status, answer.number ? 0 : 1) << program << ": " << quoted(in);
            ASSERT_EQ(r.err.empty(), answer.number.has_value()) << r.err;
            ++checked;
        }
    }
    std::cout << checked << " runs checked\n";
}

std::vector<part> every_part()
{
    std::vector<part> all;
    for (unsigned seed = 1; seed <= 6; ++seed)
        for (int number = 0; number < parts; ++number)
            all.push_back({seed, number});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Seeds, Property, testing::ValuesIn(every_part()),
                         [](const testing::TestParamInfo<part>& p) {
                             return "seed" + std::to_string(p.param.seed) + "_part" +
                                    std::to_string(p.param.number);
                         });

}  // namespace
