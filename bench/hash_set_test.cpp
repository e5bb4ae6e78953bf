// The hash-set counter run as a process: its answer must be the programs'
// on every input, from a file and from a pipe, where its stretches end
// inside a word, and on negative counts.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "run.h"

namespace {

using tally_test::outcome;
using tally_test::run;
using namespace std::literals;

struct hash_set_case {
    const char* what;
    std::string input;
    const char* answer;
};

// Words that run across 64-byte steps of the search, or to the end of the
// input at one, and words longer than many steps.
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

// The answers of the programs' input rules, from a file, which is mapped,
// and from a pipe, which is read; on inputs whose last word runs to the end
// of the input, at a 64-byte step's end and at a page's, where a mapping
// ends but for the room made past it.
TEST(HashSet, AnswersAsTheProgramsDoFromAFileAndFromAPipe)
{
    // The last word a repeat, so that losing it would show: the missing
    // word would be counted in its place. Counts of 64 digits, so that the
    // words after them are whole steps too.
    const auto repeated = [](const std::string& count, std::size_t length) {
        std::string word(length, 'p');
        return count + ' ' + word + ' ' + word;
    };
    const std::string count_2 = std::string(63, '0') + "2";
    const hash_set_case answers[] = {
        {"no input", "", "0\n"},
        {"a count that cannot be read", "x 1 2", "0\n"},
        {"a sign alone", "- 1 2", "0\n"},
        {"a negative count, a number among the words after it", "-1 3 a b c", "0\n"},
        {"the least count", "-2147483648\n1 a\n", "0\n"},
        {"a count past int32", "2147483648 a", "0\n"},
        {"a count of 0", "0 a", "0\n"},
        {"a count glued to a word", "2abc def", "2\n"},
        {"a signed count", "+2 a a", "1\n"},
        {"no more words than the count asks for", "2 a b c", "2\n"},
        {"a short input counts the missing word once, as the empty word", "3 a a", "2\n"},
        {"a count alone", "5\n", "1\n"},
        {"the six white-space bytes", "4\ta\nb\vb\fa\r", "2\n"},
        {"words that differ past 8 and past 16 bytes",
         "4 abcdefghX abcdefghY abcdefghijklmnopX abcdefghijklmnopY", "4\n"},
        {"words alike in their first 8 bytes but of other lengths", "3 abcdefgh abcdefghi abcdefg",
         "3\n"},
        {"bytes of every value, two words alike but for a last byte's high bit",
         std::string("4 \x00\xff \x80 \x00\x7f \x00\xff\n"sv), "3\n"},
        {"the last word to the end of the step after the count", repeated("2", 31), "1\n"},
        {"a file of one page, the last word to its end", repeated(count_2, 2015), "1\n"},
        {"a file of two pages, the last word to its end", repeated(count_2, 4063), "1\n"},
    };
    for (auto in : {tally_test::setup::input::file, tally_test::setup::input::pipe}) {
        tally_test::setup how;
        how.in = in;
        for (const hash_set_case& c : answers) {
            SCOPED_TRACE(std::string(c.what) +
                         (in == tally_test::setup::input::file ? ", a file" : ", a pipe"));
            outcome r = run(std::vector<std::string>{HASH_SET}, c.input, how);
            EXPECT_EQ(r.out, c.answer);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
        }
    }
}

TEST(HashSet, SaysWhenStandardInputCannotBeRead)
{
    tally_test::setup how;
    how.in = tally_test::setup::input::path;
    how.in_path = "/";
    outcome r = run(std::vector<std::string>{HASH_SET}, "", how);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "hash_set: cannot read standard input: Is a directory\n");
    EXPECT_EQ(r.status, 1);
}

}  // namespace
