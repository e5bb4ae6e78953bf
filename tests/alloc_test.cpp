// Memory running out at each allocation of a run in turn, in copies of the
// programs that refuse the allocation chosen (failing_alloc.cpp): a run ends
// with its answer, as if nothing had happened, or with its one line "out of
// memory" and status 1, the input left right after the count or a word that
// it read, for the next reader; never by a signal or an escaped exception.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model.h"
#include "run.h"
#include "temp_dir.h"

namespace {

using tally_model::white;
using tally_test::outcome;
using tally_test::programs;
using tally_test::run;
using tally_test::setup;

// The copies of tally-blank, tally-scan and tally-set, in that order.
const char* const failing[] = {FAILING_PROGRAMS};
static_assert(std::size(failing) == std::size(programs));

// A file for the copies to write how many allocations they made.
class FailingAllocations : public testing::Test {
protected:
    void SetUp() override
    {
        count_file_ = tally_test::temp_dir() + "/tally-alloc-count-XXXXXX";
        const int fd = ::mkstemp(count_file_.data());
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    void TearDown() override { std::remove(count_file_.c_str()); }

    // Runs a copy, program i, with its allocation number `refused` refused
    // (0: none), on `input` as a file that cat then reads on.
    outcome run_failing(std::size_t i, const std::string& input, std::uint64_t refused) const
    {
        // The two settings, then the program; cat shows what it left.
        static const std::string script =
            "TALLY_FAIL_ALLOC=$1 TALLY_ALLOC_COUNT=$2; export TALLY_FAIL_ALLOC TALLY_ALLOC_COUNT; "
            "shift 2; \"$@\"; s=$?; cat; exit $s";
        setup how;
        how.args = {"-c", script, "sh", std::to_string(refused), count_file_};
        for (const std::string& word : tally_test::command_for(failing[i]))
            how.args.push_back(word);
        return run("/bin/sh", input, how);
    }

    // How many allocations the last run made.
    std::uint64_t made() const
    {
        std::ifstream f(count_file_);
        std::uint64_t n = 0;
        f >> n;
        return n;
    }

    std::string count_file_;
};

// The offsets at which a run may leave its input: its start, and the end
// of each item (a run of bytes other than white space).
std::vector<std::size_t> item_ends(const std::string& input)
{
    std::vector<std::size_t> ends{0};
    for (std::size_t i = 0; i < input.size(); ++i)
        if (!white(input[i]) && (i + 1 == input.size() || white(input[i + 1])))
            ends.push_back(i + 1);
    return ends;
}

struct alloc_case {
    const char* what;
    std::string input;
    bool set_only;  // past the tables of the other two
};

// Words behind a long shared head, then words that shorten the head, then
// one that ends it.
std::string shared_heads()
{
    std::string words;
    const int behind = 24;
    for (int i = 0; i < behind; ++i)
        words += " /srv/www/example.org/" + std::string(40, static_cast<char>('a' + i % 26)) +
                 std::to_string(i);
    words += " /srv/www/other /srv/www/example.org/again x";
    return std::to_string(behind + 3) + words + " y rest\n";
}

std::string many_words(int count)
{
    std::string s = std::to_string(count);
    for (int i = 0; i < count; ++i)
        s += " word" + std::to_string(i * 7);
    return s + " next reader\n";
}

const alloc_case cases[] = {
    {"short words", "5 the cat the dog cat\nnext reader\n", false},
    {"a word of 16 bytes", "2 " + std::string(16, 'a') + " b\nnext reader\n", false},
    {"long words", "3 " + std::string(300, 'l') + " b " + std::string(300, 'l') + " c d\n", false},
    {"shared heads", shared_heads(), false},
    {"a word past the buffer", "3 a " + std::string(300u << 10, 'q') + " b c\n", false},
    {"a growing tree", many_words(5000), true},
};

TEST_F(FailingAllocations, EachEndsInTheAnswerOrInOutOfMemory)
{
    for (const alloc_case& c : cases)
        for (std::size_t i = 0; i < std::size(programs); ++i) {
            if (c.set_only && std::string(programs[i]) != "tally-set")
                continue;
            SCOPED_TRACE(testing::Message() << programs[i] << " on " << c.what);
            const outcome whole = run_failing(i, c.input, 0);
            const std::uint64_t total = made();
            ASSERT_EQ(whole.status, 0);
            ASSERT_EQ(whole.err, "");
            // The copy answers as the program does, and leaves the same rest.
            setup then;
            then.args = {"-c", "\"$@\"; cat", "sh"};
            for (const std::string& word : tally_test::program_command(programs[i]))
                then.args.push_back(word);
            ASSERT_EQ(whole.out, run("/bin/sh", c.input, then).out);
            const std::size_t answered = whole.out.find('\n') + 1;
            const std::size_t read = c.input.size() - (whole.out.size() - answered);
            std::vector<std::size_t> ends = item_ends(c.input);
            int ran_out = 0;
            for (std::uint64_t refused = 1; refused <= total; ++refused) {
                SCOPED_TRACE(testing::Message() << "allocation " << refused << " of " << total);
                const outcome r = run_failing(i, c.input, refused);
                if (r.status == 0) {
                    EXPECT_EQ(r.out, whole.out);
                    EXPECT_EQ(r.err, "");
                    continue;
                }
                ++ran_out;
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.err, std::string(programs[i]) + ": out of memory\n");
                const std::size_t left = c.input.size() - r.out.size();
                const bool at_an_end = r.out.size() <= c.input.size() &&
                                       c.input.compare(left, r.out.size(), r.out) == 0 &&
                                       left <= read &&
                                       std::find(ends.begin(), ends.end(), left) != ends.end();
                EXPECT_TRUE(at_an_end) << "left at byte " << left << " of " << c.input.size()
                                       << ", the answer's at " << read;
            }
            EXPECT_GT(ran_out, 0) << "no refused allocation was felt";
        }
}

}  // namespace
