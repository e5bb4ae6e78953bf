// The three programs run as processes: bytes in; standard output, standard
// error and exit status checked.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "run.h"
#include "tuning.h"
#include "word_batch.h"

namespace {

using namespace tally_test;

// "count w0 w1 ... " with `distinct` different words.
std::string distinct_words(long count, long distinct)
{
    std::string s = std::to_string(count);
    for (long i = 0; i < distinct; ++i)
        s += " w" + std::to_string(i);
    return s + "\n";
}

// Why this build cannot limit a program's memory with RLIMIT_AS, or null.
const char* no_memory_limit()
{
#ifdef TALLY_SANITIZED
    return "a sanitizer's shadow memory needs more address space than the limit";
#endif
    if (emulated())
        return "under an emulator the limit applies to the emulator, not to the program";
    return nullptr;
}

// One input and what each program writes for it; null where a program is
// not run on it.
struct contract_case {
    std::string input;
    const char* blank;
    const char* scan;
    const char* set;
};

const contract_case contract_cases[] = {
    {"3\ncat\ndog\tcat\n", "2\n", "2\n", "2\n"},
    {"5 the cat the dog cat", "3\n", "3\n", "3\n"},
    {"+2 a b", "2\n", "2\n", "2\n"},
    {"-1 a", "0\n", "0\n", "0\n"},
    {"0", "0\n", "0\n", "0\n"},
    {"-5 a b", "0\n", "0\n", "0\n"},
    {"1 hello", "1\n", "1\n", "1\n"},
    {"2 a b", "2\n", "2\n", "2\n"},
    {"2 a b c d", "2\n", "2\n", "2\n"},
    {"1 A\r\n", "1\n", "1\n", "1\n"},
    {"2 a A", "2\n", "2\n", "2\n"},
    {"3 x y x", "2\n", "2\n", "2\n"},
    {"4 a b a b", "2\n", "2\n", "2\n"},
    {"5 x x x x x", "1\n", "1\n", "1\n"},
    {"2 \xc3\xa9 \xe9", "2\n", "2\n", "2\n"},
    {std::string("3 a\0b a\0c a\0b", 13), "2\n", "2\n", "2\n"},
    {"6\v\f\r\t\n a\vb\fa\rb\ta\nb", "2\n", "2\n", "2\n"},
    {"3 Cat cat cat.", "3\n", "3\n", "3\n"},
    {"007 a b c d e f g h", "7\n", "7\n", "7\n"},
    // A count that cannot be read: nothing is read.
    {"", "0\n", "0\n", "0\n"},
    {"abc def", "0\n", "0\n", "0\n"},
    {"2147483648 a b", "0\n", "0\n", "0\n"},
    {"-2147483649 a b", "0\n", "0\n", "0\n"},
    // Fewer words than the count: each program's own answer.
    {"3 a", "1\n", "2\n", "2\n"},
    {"3 x y", "2\n", "3\n", "3\n"},
    {"3 x x", "1\n", "1\n", "2\n"},
    {"4 a b a", "2\n", "2\n", "3\n"},
    {"12abc def", "2\n", "3\n", "3\n"},
    {"1", "0\n", "1\n", "1\n"},
    {distinct_words(1000, 1000), "1000\n", "1000\n", "1000\n"},
};

// Each program that c gives an answer for, on c's input: that answer,
// nothing on standard error, status 0.
void expect_answers(const contract_case& c)
{
    const char* expected[] = {c.blank, c.scan, c.set};
    for (int p = 0; p < 3; ++p) {
        if (!expected[p])
            continue;
        SCOPED_TRACE(testing::Message() << programs[p] << " on " << quoted(c.input, 40));
        outcome r = run(program_command(programs[p]), c.input);
        EXPECT_EQ(r.out, expected[p]);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(Programs, ContractCases)
{
    for (const contract_case& c : contract_cases)
        expect_answers(c);
}

// "count w..." from words, the count given.
std::string words_of(long count, const std::vector<std::string>& words)
{
    std::string s = std::to_string(count);
    for (const std::string& w : words)
        s += " " + w;
    return s;
}

// The words of `make(i)` for i from 0 to count-1.
template <class maker>
std::vector<std::string> words_made(long count, maker make)
{
    std::vector<std::string> words;
    for (long i = 0; i < count; ++i)
        words.push_back(make(i));
    return words;
}

// Every length from 1 to `longest` of one byte, then each again, longest
// first.
std::string every_length(char c, long longest = 40)
{
    auto words = words_made(
        longest, [c](long i) { return std::string(static_cast<std::size_t>(i) + 1, c); });
    for (long i = longest - 1; i >= 0; --i)
        words.push_back(words[static_cast<std::size_t>(i)]);
    return words_of(2 * longest, words);
}

// The words, then each again in reverse.
std::string twice(std::vector<std::string> words)
{
    for (auto i = words.size(); i-- > 0;)
        words.push_back(words[i]);
    return words_of(static_cast<long>(words.size()), words);
}

// A word of n bytes and, for each of its bytes, the word with that byte
// changed; then each again.
std::string apart_at_every_byte(std::size_t n)
{
    std::string w(n, 'a');
    for (std::size_t i = 0; i < n; ++i)
        w[i] = static_cast<char>('a' + i % 26);
    std::vector<std::string> words{w};
    for (std::size_t i = 0; i < n; ++i) {
        words.push_back(w);
        words.back()[i] = '#';
    }
    return twice(words);
}

// `count` words that differ in a counter inside a fixed frame, `before`
// the counter and `after` it, the counter `digits` wide.
std::string framed(long count, const std::string& before, const std::string& after, int digits)
{
    return twice(words_made(count, [&](long i) {
        std::string c = std::to_string(i + 1);
        return before + std::string(static_cast<std::size_t>(digits) - c.size(), '0') + c + after;
    }));
}

// `distinct` different words, then each again in reverse, so that the
// repeats match in every lane.
std::string repeated_in_reverse(long distinct)
{
    auto words = words_made(distinct,
                            [](long i) { return std::string("w").append(std::to_string(i)); });
    for (long i = distinct - 1; i >= 0; --i)
        words.push_back(words[static_cast<std::size_t>(i)]);
    return words_of(2 * distinct, words);
}

const std::string long_stem(40, 'l');

// Inputs aimed at tally-scan's tags: words alike but for a few bytes in
// their middles, words that share a tag, words told apart by one byte,
// every length, matches in every lane of its steps, and the empty
// word of a failed read. tally-blank answers where the count is within
// its limit (null where it is not).
const contract_case tag_cases[] = {
    // The same length, the same first and last bytes, told apart by their
    // middles.
    {"4 abcdXXef abcdYYef abcdXXef abcdYYef", "2\n", "2\n", "2\n"},
    {"3 abcdXef abcdYef abcdZef", "3\n", "3\n", "3\n"},
    {"4 aaaaaaaa1bbbbbbbb aaaaaaaa2bbbbbbbb aaaaaaaa2bbbbbbbb aaaaaaaa1bbbbbbbb", "2\n", "2\n",
     "2\n"},
    {"3 " + long_stem + "x" + long_stem + " " + long_stem + "y" + long_stem + " " + long_stem +
         "x" + long_stem,
     "2\n", "2\n", "2\n"},
    // Words that differ in one byte only, at any place, or in length alone;
    // names and URLs that differ only in a counter in their middle.
    {apart_at_every_byte(65), "66\n", "66\n", "66\n"},
    {apart_at_every_byte(17), "18\n", "18\n", "18\n"},
    {apart_at_every_byte(7), "8\n", "8\n", "8\n"},
    {every_length('a', 80), "80\n", "80\n", "80\n"},
    {framed(500, "file", ".txt", 4), "500\n", "500\n", "500\n"},
    {framed(200, "https://www.example.org/archive/documents/", "/attachments/download.html", 6),
     "200\n", "200\n", "200\n"},
    // k9 and k183 share a tag (Tag.TheProgramCasesPairSharesATag checks
    // it), k9 in slot 1: each search for k183 compares it there, then goes
    // on from inside that step into the next, where k183 is.
    {"35 x k9 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14 w15 w16 w17 w18 w19 w20 w21 w22 w23 "
     "w24 w25 w26 w27 w28 w29 w30 w31 w32 k183 k183",
     "34\n", "34\n", "34\n"},
    // A tag shared in the first step's first lane, the word itself in the
    // next step's: the search goes on from inside a step into the next.
    {"18 abcdXXef w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14 w15 abcdYYef abcdYYef", "17\n",
     "17\n", "17\n"},
    // The same first bytes, a different last one.
    {"4 abcdefgh abcdefgi abcdefgh abcdefgj", "3\n", "3\n", "3\n"},
    {"3 " + long_stem + "1 " + long_stem + "2 " + long_stem + "1", "2\n", "2\n", "2\n"},
    {"4 abc abd abc abe", "3\n", "3\n", "3\n"},
    {"3 ab ac ab", "2\n", "2\n", "2\n"},
    // Told apart by their lengths alone.
    {every_length('a'), "40\n", "40\n", "40\n"},
    {every_length('\0'), "40\n", "40\n", "40\n"},
    {every_length('\xff'), "40\n", "40\n", "40\n"},
    // NUL and 0xff inside the bytes that make the tag.
    {std::string("4 \0\0\0\0 \0\0\0\xff \xff\0\0\0 \0\0\0\0", 21), "3\n", "3\n", "3\n"},
    {std::string("3 a\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0b a\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0c "
                 "a\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0b",
                 55),
     "2\n", "2\n", "2\n"},
    {"3 \xff\xff\xff\xff\xff \xff\xff\xff\xff\xfe \xff\xff\xff\xff\xff", "2\n", "2\n", "2\n"},
    // Repeats in every lane of the first steps, and across them.
    {repeated_in_reverse(15), "15\n", "15\n", "15\n"},
    {repeated_in_reverse(16), "16\n", "16\n", "16\n"},
    {repeated_in_reverse(17), "17\n", "17\n", "17\n"},
    {repeated_in_reverse(31), "31\n", "31\n", "31\n"},
    {repeated_in_reverse(32), "32\n", "32\n", "32\n"},
    {repeated_in_reverse(33), "33\n", "33\n", "33\n"},
    {repeated_in_reverse(40), "40\n", "40\n", "40\n"},
    {repeated_in_reverse(65), "65\n", "65\n", "65\n"},
    // The empty word of a failed read in slot k, in the lanes around a
    // step's end; and a failed read after a repeat.
    {distinct_words(16, 15), "15\n", "16\n", "16\n"},
    {distinct_words(17, 16), "16\n", "17\n", "17\n"},
    {distinct_words(18, 17), "17\n", "18\n", "18\n"},
    {distinct_words(32, 31), "31\n", "32\n", "32\n"},
    {distinct_words(33, 32), "32\n", "33\n", "33\n"},
    {distinct_words(34, 33), "33\n", "34\n", "34\n"},
    {distinct_words(18, 16) + " w3", "16\n", "16\n", "17\n"},
    {distinct_words(3, 1), "1\n", "2\n", "2\n"},
    // The table's last slots: slot 0 repeated when k is 1023, and the
    // 1024th different word last, after repeats.
    {distinct_words(1024, 1023) + " w0", nullptr, "1023\n", "1023\n"},
    {distinct_words(1026, 1023) + " w1022 w0 last", nullptr, "1024\n", "1024\n"},
    {distinct_words(1025, 1023) + " w1022", nullptr, "1023\n", "1024\n"},
};

TEST(Programs, TagCases)
{
    for (const contract_case& c : tag_cases)
        expect_answers(c);
}

// One program on one input: the whole outcome.
struct program_case {
    const char* program;
    std::string input;
    std::string out;
    std::string err;
    int status;
};

const std::string scan_full =
    "tally-scan: the table is full: 1024 different words, and the count asks for more\n";

const program_case capacity_cases[] = {
    {"tally-blank", "1001 a b", "", "tally-blank: count 1001 is over the limit of 1000 words\n", 1},
    {"tally-blank", "2147483647 a", "",
     "tally-blank: count 2147483647 is over the limit of 1000 words\n", 1},
    {"tally-scan", distinct_words(1024, 1024), "1024\n", "", 0},
    {"tally-scan", "1030 w1 w1 w1 w1 w1 w1" + distinct_words(0, 1024).substr(1), "1024\n", "", 0},
    // The empty word of a failed read is the 1024th, and nothing follows.
    {"tally-scan", distinct_words(1024, 1023), "1024\n", "", 0},
    // The input runs out with the table full: no word is left to read into it.
    {"tally-scan", distinct_words(1025, 1023), "1024\n", "", 0},
    {"tally-scan", distinct_words(2147483647, 1023), "1024\n", "", 0},
    {"tally-scan", distinct_words(1026, 1023) + " w0", "1023\n", "", 0},
    // A read is still to be made with no slot left for it, whether the word
    // would be new, a repeat, or missing.
    {"tally-scan", distinct_words(1025, 1025), "", scan_full, 1},
    {"tally-scan", distinct_words(1025, 1024) + "w0", "", scan_full, 1},
    {"tally-scan", distinct_words(1025, 1024), "", scan_full, 1},
    {"tally-set", distinct_words(5000, 5000), "5000\n", "", 0},
    {"tally-set", distinct_words(5000, 4999), "5000\n", "", 0},
    // A huge count with a short input answers at once.
    {"tally-scan", "2147483647 a", "2\n", "", 0},
    {"tally-scan", "2147483647 a a", "1\n", "", 0},
    {"tally-set", "2147483647 a", "2\n", "", 0},
    {"tally-set", "2147483647 a b a", "3\n", "", 0},
    {"tally-scan", "2147483647 a b", "3\n", "", 0},
    {"tally-set", "2147483647 a b", "3\n", "", 0},
};

TEST(Programs, CapacityAndHugeCounts)
{
    for (const program_case& c : capacity_cases) {
        SCOPED_TRACE(testing::Message() << c.program << " on " << quoted(c.input, 40));
        setup how;
        how.timeout_seconds = 60;
        outcome r = run(program_command(c.program), c.input, how);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

// Standard input shared with whoever reads it next, as in `{ p; p; } < file`:
// a regular file is left right after the last count or word read, so that
// the next reader finds the rest. A shell runs the program, then `then`.
struct shared_case {
    const char* then;
    std::string input;
    std::string out;  // the program's output, then the next reader's
};

const std::string big_word(300000, 'q');
const std::string big_gap(300000, ' ');

// A shell that runs the program, then `then` on the same standard input.
setup program_then(const char* program, const std::string& then)
{
    setup how;
    how.args = {"-c", "\"$@\"; " + then, "sh"};
    for (const std::string& word : program_command(program))
        how.args.push_back(word);
    return how;
}

const shared_case shared_cases[] = {
    {"\"$@\"", "2 a b\n3 c d c\n", "2\n2\n"},
    {"\"$@\"", "1 x\n1 y\n1 z", "1\n1\n"},
    {"cat", "1 a b c d e\n", "1\n b c d e\n"},
    {"cat", "0 a b", "0\n a b"},
    {"cat", "-3\na", "0\n\na"},
    {"cat", "3 a b c", "3\n"},
    {"cat", "2 x " + big_word + " y z", "2\n y z"},
    {"cat", "1 a" + big_gap + "b", "1\n" + big_gap + "b"},
};

TEST(SharedInput, AFileIsLeftAfterTheLastWordRead)
{
    for (const shared_case& c : shared_cases)
        for (const char* p : programs) {
            SCOPED_TRACE(testing::Message()
                         << p << "; " << c.then << " on " << quoted(c.input, 30));
            outcome r = run("/bin/sh", c.input, program_then(p, c.then));
            EXPECT_EQ(r.out, c.out);
            EXPECT_EQ(r.err, "");
        }
}

TEST(SharedInput, AnErrorLeavesTheRestToo)
{
    outcome r = run("/bin/sh", "1001 a b", program_then("tally-blank", "cat"));
    EXPECT_EQ(r.out, " a b");
    EXPECT_EQ(r.err, "tally-blank: count 1001 is over the limit of 1000 words\n");
}

// Memory runs out inside a long word, gone from the buffer into pieces of
// its own: while the pieces grow (20 MiB under 16), or once they hold all of
// it and the word itself is built from them (40 MiB under 64). Either way
// the file is left right after the word before it.
TEST(SharedInput, MemoryRunningOutInAWordLeavesTheRestFromTheWordBefore)
{
    if (const char* why = no_memory_limit())
        GTEST_SKIP() << why;
    const std::pair<std::size_t, unsigned long> cases[] = {{20u << 20, 16ul << 20},
                                                           {40u << 20, 64ul << 20}};
    for (const auto& [size, limit] : cases) {
        const std::string rest = " " + std::string(size, 'q') + " b\n";
        for (const char* p : programs) {
            setup how = program_then(p, "cat");
            how.memory_limit = limit;
            outcome r = run("/bin/sh", "2 a" + rest, how);
            SCOPED_TRACE(testing::Message() << p << ", a word of " << size << " bytes");
            EXPECT_TRUE(r.out == rest) << r.out.size() << " bytes left";
            EXPECT_EQ(r.err, std::string(p) + ": out of memory\n");
        }
    }
}

// A pipe cannot take bytes back: what the program took in with its last
// words is gone, as the manual pages say.
TEST(SharedInput, APipeLosesWhatWasTakenIn)
{
    for (const char* p : programs) {
        setup how = program_then(p, "cat");
        how.in = setup::input::pipe;
        outcome r = run("/bin/sh", "1 a b c d e\n", how);
        EXPECT_EQ(r.out, "1\n") << p;
        EXPECT_EQ(r.err, "") << p;
    }
}

// The largest count: 2147483647 words of one letter through a pipe, made
// as they are written, and then, or not, one word more that must not be read.
class LargestCount : public testing::TestWithParam<std::tuple<const char*, bool>> {};

TEST_P(LargestCount, ReadsExactlyThatManyWords)
{
    const auto [program, one_more] = GetParam();
    setup how;
    how.in = setup::input::pipe;
    how.tail = 2147483647;
    how.tail_unit = " a";
    how.after_tail = one_more ? " b\n" : "";
    how.timeout_seconds = 600;
    outcome r = run(program_command(program), "2147483647", how);
    EXPECT_EQ(r.out, "1\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(TallyScanAndTallySet, LargestCount,
                         testing::Combine(testing::Values("tally-scan", "tally-set"),
                                          testing::Bool()),
                         [](const auto& info) {
                             return test_name(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_OneMore" : "_NoMore");
                         });

// What every program does when its surroundings fail it.
class Faults : public testing::TestWithParam<const char*> {
protected:
    std::vector<std::string> command() const { return program_command(GetParam()); }
    void expect_error(const outcome& r, const std::string& what) const
    {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string(GetParam()) + ": " + what + "\n");
        EXPECT_EQ(r.status, 1);
    }
};

TEST_P(Faults, StandardInputIsADirectory)
{
    setup how;
    how.in = setup::input::path;
    how.in_path = "/";
    expect_error(run(command(), "", how), "cannot read standard input: Is a directory");
}

TEST_P(Faults, StandardInputIsClosed)
{
    setup how;
    how.in = setup::input::closed;
    expect_error(run(command(), "", how), "cannot read standard input: Bad file descriptor");
}

TEST_P(Faults, StandardOutputIsFull)
{
    setup how;
    how.out_path = "/dev/full";
    expect_error(run(command(), "2 a b", how), "write error: No space left on device");
}

TEST_P(Faults, StandardOutputIsClosed)
{
    setup how;
    how.out_closed = true;
    expect_error(run(command(), "2 a b", how), "write error: Bad file descriptor");
}

// A write past the file size limit (ulimit -f) is a write error like any
// other: two digits of "1000\n" fit under the limit, and stay. The limit
// leaves room for the coverage run-time's counts too.
TEST_P(Faults, StandardOutputReachesTheFileSizeLimit)
{
    setup how;
    how.file_size_limit = 1ul << 20;
    how.out_offset = how.file_size_limit - 2;
    outcome r = run(command(), distinct_words(1000, 1000), how);
    EXPECT_EQ(r.out.size(), how.file_size_limit);
    EXPECT_EQ(r.out.substr(how.out_offset), "10");
    EXPECT_EQ(r.err, std::string(GetParam()) + ": write error: File too large\n");
    EXPECT_EQ(r.status, 1);
}

// The message, too, may meet the file size limit: it is lost, and the
// program still ends with status 1, not killed by SIGXFSZ.
TEST_P(Faults, StandardErrorIsAtTheFileSizeLimit)
{
    setup how;
    how.in = setup::input::path;
    how.in_path = "/";
    how.file_size_limit = 1ul << 20;
    how.err_offset = how.file_size_limit;
    outcome r = run(command(), "", how);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1) << "128 + " << SIGXFSZ << " if SIGXFSZ ended it";
}

TEST_P(Faults, StandardErrorIsWaitedForWhenFull)
{
    setup how;
    how.in = setup::input::path;
    how.in_path = "/";
    how.err_full = true;
    expect_error(run(command(), "", how), "cannot read standard input: Is a directory");
}

TEST_P(Faults, NonBlockingInputIsWaitedFor)
{
    setup how;
    how.in = setup::input::pipe;
    how.nonblocking = true;
    how.pause = std::chrono::milliseconds(200);
    outcome r = run(command(), "4 ab cd ab ef\n", how);
    EXPECT_EQ(r.out, "3\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST_P(Faults, MemoryRunsOutInAHugeWord)
{
    if (const char* why = no_memory_limit())
        GTEST_SKIP() << why;
    setup how;
    how.in = setup::input::pipe;
    how.tail = std::size_t{1} << 30;
    how.memory_limit = 64ul << 20;
    expect_error(run(command(), "2 a ", how), "out of memory");
}

// Memory limits rising from where the program cannot even be loaded to
// where it answers: at every step it answers, or says it is out of memory,
// or the loader refuses it; it never aborts. Some step must reach the
// reader's own setting up and be refused there.
TEST_P(Faults, MemoryRunsOutWhileSettingUp)
{
    if (const char* why = no_memory_limit())
        GTEST_SKIP() << why;
#ifdef TALLY_COVERAGE
    GTEST_SKIP() << "the coverage run-time's dump at exit needs more memory than the limits leave";
#endif
    int refused = 0;
    for (unsigned long limit = 1ul << 20;; limit += 8ul << 10) {
        ASSERT_LT(limit, 64ul << 20) << "no answer under any limit";
        setup how;
        how.memory_limit = limit;
        outcome r = run(command(), "3 a b a", how);
        SCOPED_TRACE(testing::Message() << "limit " << limit << ": " << r.err);
        if (r.status == 127)  // the loader, or exec itself
            continue;
        // A statically linked C library sets itself up before main, and
        // may crash there when that fails (32-bit x86): allowed only below
        // every limit at which the program has got as far as its own first
        // allocation, that is while no step has answered or been refused.
        if (r.status == 128 + SIGSEGV && refused == 0 && r.err.empty())
            continue;
        if (r.status == 0) {
            EXPECT_EQ(r.out, "2\n");
            break;
        }
        expect_error(r, "out of memory");
        ++refused;
    }
    EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(EachProgram, Faults, testing::ValuesIn(programs),
                         [](const auto& info) { return test_name(info.param); });

TEST(Programs, SetRunsOutOfMemoryWhileInserting)
{
    if (const char* why = no_memory_limit())
        GTEST_SKIP() << why;
    // Many short words run out in the nodes; fewer long ones in the blocks
    // that hold the words' bytes.
    std::string long_words = "30000";
    for (int i = 0; i < 30000; ++i)
        long_words.append(" ").append(std::to_string(i)).append(2000, 'x');
    for (const std::string& in : {distinct_words(2000000, 2000000), long_words}) {
        SCOPED_TRACE(quoted(in, 20));
        setup how;
        how.memory_limit = 48ul << 20;
        outcome r = run(program_command("tally-set"), in, how);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "tally-set: out of memory\n");
        EXPECT_EQ(r.status, 1);
    }
}

// " w<from> ... w<to - 1>", each word after `between`.
std::string words_from(long from, long to, const std::string& between = " ")
{
    std::string s;
    for (long i = from; i < to; ++i)
        s += between + "w" + std::to_string(i);
    return s;
}

// The bounds where tally-set changes how it takes words, as the program has
// them on this machine: the small tree's is taken from its second level of
// cache.
const long alone = word_batch::alone;
const long group = tally_set::limits::lock_step;
const long batch = word_batch::most_words;
const long small_tree = static_cast<long>(tally_set::limits::small);

// A word long enough to end a batch by itself, and to move into its node
// whole.
const std::string long_word(std::max(word_batch::most_bytes, tally_set::limits::moved_in) + 1000,
                            'L');

// An input to tally-set alone: the count, the words, and the answer.
struct set_case {
    std::string input;
    std::string answer;
};
set_case set(long count, const std::string& words, long answer)
{
    return {std::to_string(count) + words, std::to_string(answer) + "\n"};
}
void expect_set_answers(const set_case& c)
{
    expect_answers({c.input, nullptr, nullptr, c.answer.c_str()});
}

// tally-set takes each word as it is read while it holds fewer than
// `alone` different words; then it reads words ahead: in groups of `group`
// while it holds at most `small_tree`, then in batches of `batch`, or
// fewer when their bytes reach word_batch::most_bytes. Repeats within a
// batch and across batches, a word added earlier in its own batch, batches
// ended by long words, failed reads in the middle of a batch.
std::vector<set_case> batch_cases()
{
    const long more = batch + batch / 2;  // a batch and half of one
    const long pairs = 2 * batch - 12;    // of a repeat and a new word: batches' ends inside
    const std::string& l = long_word;
    return {
        set(6, " a b a c b a", 3),
        set(2 * batch, words_from(0, batch) + words_from(0, batch), batch),
        set(2 * more, words_from(0, more) + words_from(0, more), more),
        set(batch + 1, words_from(0, batch + 1), batch + 1),
        set(2 * pairs, words_from(0, pairs, " x ") + words_from(0, 10), pairs + 1),
        set(4, " a " + l + " a " + l, 2),
        set(6, " a " + l + " b " + l + "x " + l + " b", 4),
        set(more, words_from(0, 3) + " " + l + words_from(0, more - 4), more - 3),
        // Short: the failed read and those after it fall inside a batch.
        set(more + 100, words_from(0, more) + words_from(0, 30), more + 1),
        set(batch + 1, words_from(0, batch), batch + 1),
        set(batch + 2, words_from(0, batch), batch + 1),
        set(more, " " + l + words_from(0, 10), 12),
    };
}

// A tiny tree's end; then, after `alone` words of their own, the groups of
// a small tree, and counts around the last of them: repeats within a group,
// a group ended by a long word, a failed read inside a group, at its start
// and at the small tree's end.
std::vector<set_case> small_tree_cases()
{
    const std::string own = words_from(0, alone, " p");
    // A group of half as many different words, each twice.
    std::string twice;
    for (long j = 0; j < group; ++j)
        twice += " r" + std::to_string(j % (group / 2));
    const std::string& l = long_word;
    const long s = small_tree;
    return {
        set(alone - 1, words_from(0, alone - 1), alone - 1),
        set(alone, words_from(0, alone), alone),
        set(alone + 1, words_from(0, alone - 1) + " w0 w" + std::to_string(alone - 1), alone),
        set(alone, words_from(0, alone - 1), alone),
        set(alone + group - 1, own + words_from(0, group - 1), alone + group - 1),
        set(alone + group, own + twice, alone + group / 2),
        set(alone + group + 1, own + words_from(0, group + 1), alone + group + 1),
        set(alone + 2 * group + 1, own + words_from(0, group + 1) + words_from(0, group),
            alone + group + 1),
        set(alone + 5, own + " a " + l + " b " + l + " a", alone + 3),
        set(alone + group + 4, own + words_from(0, group + 1), alone + group + 2),
        set(alone + 2 * group + 1, own + words_from(0, 2 * group), alone + 2 * group + 1),
        set(s - 1, words_from(0, s - 1), s - 1),
        set(s, words_from(0, s), s),
        set(s + 1, words_from(0, s + 1), s + 1),
        set(2 * (s + 3) + 2, words_from(0, s + 3) + words_from(0, s + 3) + " x y", s + 5),
        set(s + 2, words_from(0, s) + " " + l + " " + l, s + 1),
        set(s + 1, words_from(0, s), s + 1),
        set(s + 2, words_from(0, s), s + 1),
        set(s + 3, words_from(0, s + 1), s + 2),
    };
}

// " <head>0 <head>1 ... <head><count - 1>" where head is `n` bytes
// of c, then one byte of d in the middle where `d` is given.
std::string headed(std::size_t n, long count, char c = 'h', char d = 0)
{
    std::string head(n, c);
    if (d && n > 0)
        head[n / 2] = d;
    std::string s;
    for (long i = 0; i < count; ++i)
        s.append(" ").append(head).append(std::to_string(i * 7919 % 1000003));
    return s;
}

// Words that share long heads, or are heads of each other, through every
// program: repeats found past the shared bytes, words that part just
// after them, in a tree past its small size as well.
const contract_case head_cases[] = {
    {"600" + headed(29, 300) + headed(29, 300), "300\n", "300\n", "300\n"},
    {"900" + headed(24, 300) + headed(24, 300, 'h', 'g') + headed(24, 300), "600\n", "600\n",
     "600\n"},
    {"1000" + headed(40, 250) + headed(8, 250) + headed(16, 250) + headed(40, 250), "750\n",
     "750\n", "750\n"},
    {"800" + headed(0, 200) + headed(9, 200, 'h', 'i') + headed(33, 200) + headed(9, 200, 'h', 'i'),
     "600\n", "600\n", "600\n"},
    {"600" + headed(40, 200) + headed(20, 200) + headed(5, 200), "600\n", "600\n", "600\n"},
    {every_length('p'), "40\n", "40\n", "40\n"},
    {std::string("8 ppppppppp ppppppppp\0 ppppppppp\0\0 ppppppppp\xff ppppppppp\0 ppppppppp "
                 "ppppppppp\0\0 ppppppppp\xff",
                 89),
     "4\n", "4\n", "4\n"},
};

TEST(Programs, WordsThatShareHeads)
{
    for (const contract_case& c : head_cases)
        expect_answers(c);
    // Past the small tree, the head shortened in the middle of a batch.
    const long n = small_tree + 124;
    expect_set_answers(set(2 * n, headed(29, n) + headed(12, 150) + headed(29, n - 150), n + 150));
}

TEST(Programs, SetBatches)
{
    for (const set_case& c : batch_cases())
        expect_set_answers(c);
    for (const set_case& c : small_tree_cases())
        expect_set_answers(c);
    // Again after words of their own that leave the tree no longer small.
    const long before = small_tree + 24;
    for (const set_case& c : batch_cases()) {
        std::size_t digits = 0;
        const long count = std::stol(c.input, &digits);
        expect_set_answers(set(count + before, words_from(0, before, " p") + c.input.substr(digits),
                               std::stol(c.answer) + before));
    }
}

// Memory for repeats: a repeat makes no node, and a batch of long words
// holds few of them at once.
TEST(Programs, SetRepeatsTakeNoMemory)
{
    if (const char* why = no_memory_limit())
        GTEST_SKIP() << why;
    std::string repeats = "2000000";
    for (int i = 0; i < 2000000; ++i)
        repeats += " a";
    const std::string q(1 << 20, 'q');
    std::string long_repeats = "40";
    for (int i = 0; i < 40; ++i)
        long_repeats += " " + q;
    // The long word again in each slot of a batch in turn: a slot's string
    // lets its room go at the batch's end, rather than keeping a copy for
    // the slot's next word.
    std::string in_every_slot = " " + q;
    long count = 1;
    for (int j = 1; j <= 30; ++j) {
        for (int i = 0; i < j; ++i)
            in_every_slot += " a";
        in_every_slot += " " + q;
        count += j + 1;
    }
    in_every_slot = std::to_string(count) + in_every_slot;
    // After a tree large enough to be walked in batches: a word just under
    // the batch's bound on bytes, many times, which each count toward its
    // end; and a word of most of that bound in every slot in turn, two a
    // batch, whose room no slot keeps.
    const std::string under(word_batch::most_bytes - 1, 'u');
    const long before = small_tree + 24;
    std::string under_repeats = words_from(0, before);
    for (int i = 0; i < 300; ++i)
        under_repeats += " " + under;
    under_repeats = std::to_string(before + 300) + under_repeats;
    const std::string most(word_batch::most_bytes / 16 * 15, 's');
    std::string most_in_every_slot = words_from(0, before);
    count = before;
    for (long j = 0; j < batch; j += 2) {
        for (int i = 0; i < j; ++i)
            most_in_every_slot += " a";
        most_in_every_slot.append(" ").append(most).append(" ").append(most);
        count += j + 2;
    }
    most_in_every_slot = std::to_string(count) + most_in_every_slot;
    const std::string after_one = std::to_string(before + 1) + "\n";
    const std::string after_two = std::to_string(before + 2) + "\n";
    const std::pair<const std::string*, const char*> cases[] = {
        {&repeats, "1\n"},
        {&long_repeats, "1\n"},
        {&in_every_slot, "2\n"},
        {&under_repeats, after_one.c_str()},
        {&most_in_every_slot, after_two.c_str()}};
    for (const auto& [in, answer] : cases) {
        SCOPED_TRACE(quoted(*in, 20));
        setup how;
        how.memory_limit = 16ul << 20;
        outcome r = run(program_command("tally-set"), *in, how);
        EXPECT_EQ(r.out, answer);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

}  // namespace
