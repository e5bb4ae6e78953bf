// Inputs built to hurt: huge words and long runs of white space.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "run.h"
#include "temp_dir.h"

namespace {

using namespace tally_test;

// The two files are made once and only read by the tests, so a test added here must leave them
// unchanged. Together they take about 400 MiB in the temporary directory until the suite ends.
class HugeWords : public testing::Test {
protected:
    static constexpr std::size_t size = 100u << 20;

    // "<count> W1 W2\n" with two words of 100 MB, written once for the suite.
    static std::string write_input(const char* name, char last_of_second, int count)
    {
        // The process id keeps test processes running at the same time from writing or removing
        // each other's files.
        std::string path = temp_dir() + "/tally-hostile-" + name + "-" + std::to_string(::getpid());
        std::ofstream f(path, std::ios::binary);
        std::string word(size, 'w');
        f << count << ' ' << word << ' ';
        // Only the final byte can differ, so a comparison has to get through 104857599 equal bytes
        // first; passing 'w' makes the words equal.
        word.back() = last_of_second;
        f << word << '\n';
        return path;
    }

    static void SetUpTestSuite()
    {
        differ_ = write_input("differ", 'v', 2);
        same_ = write_input("same", 'w', 2);
    }
    static void TearDownTestSuite()
    {
        std::remove(differ_.c_str());
        std::remove(same_.c_str());
    }

    static std::string differ_;
    static std::string same_;
};

std::string HugeWords::differ_;
std::string HugeWords::same_;

TEST_F(HugeWords, TwoThatDifferInTheLastByteAreTwo)
{
    for (const char* p : programs) {
        SCOPED_TRACE(p);
        // The equal pair is the control: a program that took every huge word as new would still
        // pass on the first file.
        for (const auto& [path, want] : {std::pair{differ_, "2\n"}, std::pair{same_, "1\n"}}) {
            setup how;
            how.in = setup::input::path;
            how.in_path = path;
            outcome r = run(program_command(p), "", how);
            EXPECT_EQ(r.out, want);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
        }
    }
}

TEST(Hostile, AMegabyteOfWhiteSpaceBeforeTheCount)
{
    std::string in;
    const char white[] = " \t\n\v\f\r";
    // The index stops at 5, which leaves out the array's terminating NUL; that byte would count as
    // part of a word.
    for (std::size_t i = 0; i < (1u << 20); ++i)
        in += white[i % 6];
    in += "4 a b a c";
    for (const char* p : programs) {
        outcome r = run(program_command(p), in);
        EXPECT_EQ(r.out, "3\n") << p;
        EXPECT_EQ(r.status, 0) << p;
    }
}

TEST(Hostile, WordsOfAMegabyteOfWhiteSpaceApart)
{
    std::string gap(1u << 20, ' ');
    // The last x repeats the first from two gaps back, hence 2 different words out of 3.
    std::string in = "3" + gap + "x" + gap + "y" + gap + "x";
    for (const char* p : programs) {
        outcome r = run(program_command(p), in);
        EXPECT_EQ(r.out, "2\n") << p;
        EXPECT_EQ(r.status, 0) << p;
    }
}

}  // namespace
