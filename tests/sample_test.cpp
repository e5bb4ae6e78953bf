// sample/with-count.sh as a process: the number of words of its input, a
// newline, then the input, which the programs then count.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model.h"
#include "run.h"

namespace {

using namespace tally_test;

// Every byte value, each once.
std::string every_byte()
{
    std::string s;
    for (int b = 0; b < 256; ++b)
        s += static_cast<char>(b);
    return s;
}

const std::string files[] = {
    "",
    " \t\n\v\f\r",
    "a b\tc\nd\ve\ff\rg\n",
    std::string("a\0b \0 \0\0\n", 9),
    "\xc3\xa9 \xe2\x80\x94 caf\xc3\xa9\xe2\x80\x83x \xe9\n",  // U+2003 is no white space here
    "the cat the dog cat",                                    // no last newline
    "\n\n  x",
    "xx x xxx\n",
    "12abc def\n",
    every_byte(),
};

// The input as the programs see it: its words, and how many differ.
std::string counted(const std::string& file)
{
    return std::to_string(tally_model::split(file).size()) + "\n" + file;
}
std::string different(const std::string& file)
{
    const std::vector<std::string> words = tally_model::split(file);
    return std::to_string(std::set<std::string>(words.begin(), words.end()).size()) + "\n";
}

// From standard input, a file or a pipe, and from a file named.
TEST(WithCount, PutsTheNumberOfWordsInFront)
{
    setup from_pipe, named;
    from_pipe.in = setup::input::pipe;
    named.args = {"/dev/stdin"};
    const std::pair<const char*, setup> ways[] = {
        {"a file", {}}, {"a pipe", from_pipe}, {"the file named", named}};
    for (const std::string& file : files)
        for (auto [way, how] : ways) {
            SCOPED_TRACE(testing::Message() << testing::PrintToString(file) << " from " << way);
            how.args.insert(how.args.begin(), TALLY_WITH_COUNT);
            outcome r = run("/bin/sh", file, how);
            EXPECT_EQ(r.out, counted(file));
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(run(program_command("tally-set"), r.out).out, different(file));
        }
}

// A file that cannot be read: cat's message, and nothing written.
TEST(WithCount, AFileThatCannotBeReadWritesNothing)
{
    setup how;
    how.args = {TALLY_WITH_COUNT, "/dev/null/none"};
    outcome r = run("/bin/sh", "", how);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("/dev/null/none"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 1);
}

}  // namespace
