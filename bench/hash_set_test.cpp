// The hash-set counter run as a process, on the inputs where its stretches
// end inside a word and on negative counts: its answer must be the number
// of different words.
#include <gtest/gtest.h>

#include <string>

#include "run.h"

namespace {

using tally_test::outcome;
using tally_test::quoted;
using tally_test::run;

struct hash_set_case {
    const char* what;
    std::string input;
    const char* answer;
};

// The edge finder leaves open a word that runs to the end of a stretch
// whose length is a multiple of 64; its end is the stretch's.
const hash_set_case cases[] = {
    {"the last word runs to the end of 192 bytes of input",
     "2 " + std::string(62, 'y') + "  " + std::string(126, 'y'), "2\n"},
    {"the last word runs to the end of 191 bytes of input",
     "2 " + std::string(62, 'y') + "  " + std::string(125, 'y'), "2\n"},
    // The word before the last is the last one less its last byte: a
    // stretch's open word cut short would be counted as a repeat of it.
    {"the last word runs to the end of 192 bytes of input, the word before one byte shorter",
     "2 " + std::string(94, 'y') + " " + std::string(95, 'y'), "2\n"},
    {"a word of 64 KiB, a stretch of its own, and its first 64 bytes",
     "2 " + std::string(65536, 'b') + " " + std::string(64, 'b') + "\n", "2\n"},
    {"a word of 64 KiB and 1 byte, and its first 65 bytes",
     "2 " + std::string(65537, 'b') + " " + std::string(65, 'b') + "\n", "2\n"},
    {"a word of 64 KiB, a stretch of its own, and it less its last byte",
     "2 " + std::string(65536, 'b') + " " + std::string(65535, 'b') + "\n", "2\n"},
};

TEST(HashSet, CountsTheWordsThatEndAStretch)
{
    for (const hash_set_case& c : cases) {
        SCOPED_TRACE(c.what);
        outcome r = run(std::vector<std::string>{HASH_SET}, c.input);
        EXPECT_EQ(r.out, c.answer);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// A negative count asks for no words, as it does of the programs: the
// words after it are not counted, a number among them no count either.
TEST(HashSet, ANegativeCountCountsNoWords)
{
    for (const char* input : {"-1 3 a b c", "-2147483648\n1 a\n"}) {
        SCOPED_TRACE(quoted(input));
        outcome r = run(std::vector<std::string>{HASH_SET}, input);
        EXPECT_EQ(r.out, "0\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

}  // namespace
