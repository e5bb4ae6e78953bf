// The reader on in-memory input, at many block sizes so that every count and
// word is also read across the end of the buffer.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io.h"
#include "list.h"
#include "model.h"
#include "run.h"
#include "scripted_source.h"

const char io::program[] = "reader_test";

namespace {

// With TALLY_TEST_BASELINE set, every reader here takes the baseline
// kernels, whatever this machine has.
const bool baseline = std::getenv("TALLY_TEST_BASELINE") != nullptr;
const bool baseline_taken = baseline && kernels::choose(kernels::baseline.name);

// Counts heap allocations made by this test program; while `refuse` is
// set, each of them fails as when memory runs out.
std::size_t allocations = 0;
bool refuse = false;

}  // namespace

// g++ takes the free() below for a mismatch once it has inlined this new,
// whose memory does come from malloc().
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n)
{
    ++allocations;
    if (refuse)
        throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using tally_test::quoted;
using tally_test::scripted_source;

const std::size_t blocks[] = {1, 2, 3, 7, 16, io::reader::default_block};

// The run with TALLY_TEST_BASELINE set tests the baseline kernels, not the
// best ones twice; the other run, those that the programs take.
TEST(Kernels, TheBaselineRunTakesTheBaselineAndTheOtherTheBest)
{
    const kernels::implementation& taken = kernels::chosen();
    kernels::choose_best();
    const kernels::implementation& best = kernels::chosen();
    if (baseline) {
        EXPECT_TRUE(baseline_taken);
        EXPECT_EQ(&taken, &kernels::baseline);
        kernels::choose(kernels::baseline.name);
    } else {
        EXPECT_EQ(&taken, &best);
    }
}

struct count_case {
    const char* input;
    std::optional<std::int32_t> count;  // nothing: the read fails
    const char* next_word;              // the word after the count, if any
};

const count_case count_cases[] = {
    {"7", 7, nullptr},
    {"+2 a b", 2, "a"},
    {"-1 a", -1, "a"},
    {"-0", 0, nullptr},
    {"007\n", 7, nullptr},
    {"000000000000000000000000000042 x", 42, "x"},
    {" \t\n\v\f\r5", 5, nullptr},
    {"12abc def", 12, "abc"},
    {"0x10", 0, "x10"},
    {"1,000", 1, ",000"},
    {"2147483647", 2147483647, nullptr},
    {"-2147483648 z", INT32_MIN, "z"},
    {"2147483648", std::nullopt, nullptr},
    {"-2147483649", std::nullopt, nullptr},
    {"99999999999999999999999", std::nullopt, nullptr},
    {"", std::nullopt, nullptr},
    {" \n\t ", std::nullopt, nullptr},
    {"abc 1", std::nullopt, nullptr},
    {"x10", std::nullopt, nullptr},
    {"+", std::nullopt, nullptr},
    {"- 1", std::nullopt, nullptr},
    {"+-1", std::nullopt, nullptr},
    {"--1", std::nullopt, nullptr},
};

TEST(Count, FormsAtEveryBlockSize)
{
    for (const count_case& c : count_cases) {
        for (std::size_t block : blocks) {
            SCOPED_TRACE(testing::Message() << quoted(c.input) << " block " << block);
            io::memory_source from(c.input, block);
            io::reader in(from, block);
            std::int32_t n = 12345;
            std::string word = "before";
            if (!c.count) {
                EXPECT_FALSE(in.count(n));
                EXPECT_EQ(n, 12345);
                EXPECT_EQ(in.state(), io::state::failed);
                EXPECT_EQ(in.fault(), io::fault::none);
                EXPECT_FALSE(in.word(word));
                EXPECT_EQ(word, "before");
                continue;
            }
            ASSERT_TRUE(in.count(n));
            EXPECT_EQ(n, *c.count);
            if (c.next_word) {
                EXPECT_TRUE(in.word(word));
                EXPECT_EQ(word, c.next_word);
            } else {
                EXPECT_FALSE(in.word(word));
                EXPECT_EQ(word, "before");
            }
        }
    }
}

TEST(Count, EndingAtTheEndOfInputLeavesTheReaderAtEnd)
{
    scripted_source from("42", 1);
    io::reader in(from, 4);
    std::int32_t n = 0;
    ASSERT_TRUE(in.count(n));
    EXPECT_EQ(n, 42);
    EXPECT_EQ(in.state(), io::state::at_end);
    std::size_t calls = from.calls;
    std::string word = "kept";
    EXPECT_FALSE(in.word(word));
    EXPECT_EQ(from.calls, calls) << "a read at the end must not read again";
    EXPECT_EQ(in.state(), io::state::failed);
    EXPECT_EQ(word, "kept");
}

// Every word of the input, each also as read: its bytes where the reader
// says they are, the same as the word's, and comparable as read.
std::vector<std::string> read_all(const std::string& input, std::size_t chunk, std::size_t block)
{
    io::memory_source from(input, chunk);
    io::reader in(from, block);
    std::vector<std::string> words;
    std::string w;
    std::string_view read;
    while (in.word(w, read)) {
        words.push_back(w);
        if (read != w || !io::same_padded(w, read))
            ADD_FAILURE() << "word " << words.size()
                          << " as read: " << testing::PrintToString(read);
    }
    EXPECT_EQ(read, w);
    EXPECT_EQ(in.state(), io::state::failed);
    EXPECT_EQ(in.fault(), io::fault::none);
    return words;
}

TEST(Word, SplitsOnExactlyTheSixWhiteSpaceBytes)
{
    std::string nul("x\0y", 3);
    const std::string inputs[] = {
        "3\ncat\ndog\tcat\n",
        "a\vb\fc\rd e\tf\ng",
        "  \r\n  lead and trail  \n\n",
        nul + " \xc3\xa9 \xe9 \xff\x80 \x01\x1f\x7f \x08\x0e",
        "Cat cat cat. A a",
    };
    for (const std::string& input : inputs)
        for (std::size_t block : blocks) {
            SCOPED_TRACE(testing::Message() << "block " << block);
            EXPECT_EQ(read_all(input, block, block), tally_model::split(input));
        }
}

TEST(Word, WordsOfEveryLengthAcrossBlockEnds)
{
    // Lengths 1 to 40 around every offset of small buffers and chunks, and
    // all in one buffer, where every word up to 15 bytes is taken in one move.
    std::string input;
    for (int len = 1; len <= 40; ++len)
        input += std::string(static_cast<std::size_t>(len), static_cast<char>('a' + len % 26)) +
                 (len % 3 ? " " : "\t\n ");
    for (std::size_t block = 1; block <= 17; ++block)
        for (std::size_t chunk : {std::size_t{1}, std::size_t{5}, block}) {
            SCOPED_TRACE(testing::Message() << "block " << block << " chunk " << chunk);
            EXPECT_EQ(read_all(input, chunk, block), tally_model::split(input));
        }
    EXPECT_EQ(read_all(input, io::reader::default_block, io::reader::default_block),
              tally_model::split(input));
}

TEST(Word, WordsOfEveryLengthTakeTheirMovesWhole)
{
    // Up to past the longest word that is copied in moves of 64 bytes, into
    // a string that keeps the room of the longest so far: each word's last
    // byte unlike the others, so that a word cut short or run long shows.
    std::string input;
    for (std::size_t len = 1; len <= 300; ++len) {
        std::string w(len, static_cast<char>('a' + len % 26));
        w.back() = static_cast<char>('A' + len % 26);
        input += w + (len % 2 ? " " : "\t\n");
    }
    for (std::size_t block : {io::reader::default_block, std::size_t{700}}) {
        SCOPED_TRACE(testing::Message() << "block " << block);
        EXPECT_EQ(read_all(input, block, block), tally_model::split(input));
    }
}

TEST(Word, LongerThanTheBufferComesWhole)
{
    std::string big(100000, 'q');
    big[54321] = 'Z';
    EXPECT_EQ(read_all("a " + big + " b", 1000, 7), tally_model::split("a " + big + " b"));
}

TEST(Word, EndingAtTheEndOfInputIsDeliveredWhole)
{
    for (std::size_t block : blocks) {
        scripted_source from("2 a bcdefghijk", block);
        io::reader in(from, block);
        std::int32_t n = 0;
        std::string w;
        ASSERT_TRUE(in.count(n));
        ASSERT_TRUE(in.word(w));
        EXPECT_EQ(in.state(), io::state::good);
        ASSERT_TRUE(in.word(w));
        EXPECT_EQ(w, "bcdefghijk");
        EXPECT_EQ(in.state(), io::state::at_end);
        std::size_t calls = from.calls;
        EXPECT_FALSE(in.word(w));
        EXPECT_EQ(from.calls, calls);
        EXPECT_EQ(w, "bcdefghijk");
        EXPECT_FALSE(in.count(n));
        EXPECT_EQ(n, 2);
    }
}

TEST(Word, FailedReadLeavesTheWordAndStaysFailed)
{
    io::memory_source from(" a \n\t ", 2);
    io::reader in(from, 2);
    std::string w;
    ASSERT_TRUE(in.word(w));
    EXPECT_FALSE(in.word(w));
    EXPECT_EQ(w, "a");
    EXPECT_EQ(in.state(), io::state::failed);
    EXPECT_FALSE(in.word(w));
    EXPECT_EQ(w, "a");
}

TEST(Word, ReadErrorInsideAWordLeavesTheWordAndGivesBackItsBytes)
{
    // A word that the buffer still holds, and one that has outgrown it.
    for (const char* input : {"one tw", "one twelve-and-more"}) {
        SCOPED_TRACE(quoted(input));
        scripted_source from(input, 3, EIO);
        io::reader in(from, 4);
        std::string w;
        ASSERT_TRUE(in.word(w));
        EXPECT_EQ(w, "one");
        EXPECT_FALSE(in.word(w));
        EXPECT_EQ(w, "one");
        EXPECT_EQ(in.state(), io::state::failed);
        EXPECT_EQ(in.fault(), io::fault::unreadable);
        EXPECT_EQ(in.error(), EIO);
        // The next reader of the input starts right after "one", however
        // often the bytes are given back.
        for (int twice = 0; twice < 2; ++twice) {
            in.give_back();
            EXPECT_EQ(from.rest(), std::string_view(input).substr(3));
        }
    }
}

// More than 4 GiB of white space before a word that the input fails in:
// all of it goes back, on 32-bit machines too, where the count of bytes
// does not fit in a size_t.
TEST(Word, ReadErrorAfterGigabytesOfWhiteSpaceGivesThemAllBack)
{
    const std::uint64_t gap = (std::uint64_t{1} << 32) + 5;
    const std::string word(100, 'b');
    tally_test::gap_source from("2 a", gap, word);
    io::reader in(from);
    std::int32_t n = 0;
    std::string w;
    ASSERT_TRUE(in.count(n));
    ASSERT_TRUE(in.word(w));
    EXPECT_FALSE(in.word(w));
    EXPECT_EQ(in.fault(), io::fault::unreadable);
    EXPECT_EQ(from.at(), 3 + gap + word.size());
    in.give_back();
    EXPECT_EQ(from.given, std::vector<std::uint64_t>{gap + word.size()});
    EXPECT_EQ(from.at(), 3u) << "the next reader starts right after \"a\"";
}

TEST(Count, ReadErrorInsideTheDigitsFailsTheRead)
{
    scripted_source from("123", 1, EIO);
    io::reader in(from, 4);
    std::int32_t n = 12345;
    EXPECT_FALSE(in.count(n));
    EXPECT_EQ(n, 12345);
    EXPECT_EQ(in.state(), io::state::failed);
    EXPECT_EQ(in.fault(), io::fault::unreadable);
    EXPECT_EQ(in.error(), EIO);
    in.give_back();
    EXPECT_EQ(from.rest(), "123");
}

// Memory runs out as a word too long for the quick copy is copied into the
// caller's string: in the bytes looked at already, or after a refill. The
// read fails, the word is left as it was, and the bytes from the end of the
// word before go back.
TEST(Word, MemoryRunningOutInAWordFailsTheRead)
{
    const std::string longer(io::detail::string_room + 1, 'x');
    struct {
        std::size_t block, chunk;
        const char* where;
    } const cases[] = {{io::reader::default_block, SIZE_MAX, "within the bytes looked at"},
                       {64, 8, "across a refill"}};
    for (const auto& [block, chunk, where] : cases) {
        SCOPED_TRACE(where);
        const std::string input = "one " + longer + " two";
        io::memory_source from(input, chunk);
        io::reader in(from, block);
        std::string w;
        ASSERT_TRUE(in.word(w));
        refuse = true;
        bool read = in.word(w);
        refuse = false;
        EXPECT_FALSE(read);
        EXPECT_EQ(w, "one");
        EXPECT_EQ(in.fault(), io::fault::no_memory);
        in.give_back();
        EXPECT_EQ(from.rest(), " " + longer + " two");
    }
}

// After a count and `words` words, the reader gives back exactly what comes
// after the last of them, whatever it had taken in beyond.
struct give_back_case {
    std::string input;
    int words;
    std::string rest;
};

const give_back_case give_back_cases[] = {
    {"2 a b\n3 c d c\n", 2, "\n3 c d c\n"},
    {"1 a b c d e\n", 1, " b c d e\n"},
    {"0 a b", 0, " a b"},
    {"12abc def", 1, " def"},
    {"007\tx", 0, "\tx"},
    {"3 a b", 3, ""},
    {"2 a\n", 1, "\n"},
    {"2 " + std::string(100, 'w') + " next", 1, " next"},
};

TEST(GiveBack, LeavesTheSourceRightAfterTheLastItemRead)
{
    for (const give_back_case& c : give_back_cases)
        for (std::size_t block : blocks) {
            SCOPED_TRACE(testing::Message() << quoted(c.input, 20) << " block " << block);
            io::memory_source from(c.input, block);
            io::reader in(from, block);
            std::int32_t n = 0;
            ASSERT_TRUE(in.count(n));
            std::string w;
            for (int i = 0; i < c.words; ++i)
                in.word(w);
            in.give_back();
            EXPECT_EQ(from.rest(), c.rest);
            // and the reader goes on from there as if nothing had happened
            std::vector<std::string> after;
            while (in.word(w))
                after.push_back(w);
            EXPECT_EQ(after, tally_model::split(c.rest));
        }
}

TEST(GiveBack, AfterACountThatCannotBeRead)
{
    // White space, a sign and every digit are taken, as strtol takes them.
    const std::pair<const char*, const char*> cases[] = {
        {"abc def", "abc def"}, {"  +x", "x"}, {"99999999999 a", " a"}, {"- 1", " 1"}};
    for (const auto& [input, rest] : cases) {
        io::memory_source from(input, 3);
        io::reader in(from, 3);
        std::int32_t n = 0;
        EXPECT_FALSE(in.count(n));
        in.give_back();
        EXPECT_EQ(from.rest(), rest) << input;
    }
}

// The quick copy keeps within the room that the library gives every string:
// a fresh string takes a word of every length up to it without allocating.
TEST(Word, ShortWordsFitAFreshString)
{
    EXPECT_GE(std::string().capacity(), io::detail::string_room);
    std::string input;
    for (std::size_t length = 1; length <= io::detail::string_room; ++length)
        input += std::string(length, 'a') + ' ';
    io::memory_source from(input);
    io::reader in(from);
    std::string first;
    ASSERT_TRUE(in.word(first));  // the reader's own buffers are taken here
    for (std::size_t length = 2; length <= io::detail::string_room; ++length) {
        std::string w;
        std::size_t before = allocations;
        ASSERT_TRUE(in.word(w));
        EXPECT_EQ(w.size(), length);
        EXPECT_EQ(allocations, before) << "a word of " << length;
    }
}

TEST(Word, NoAllocationOnceTheWordHasRoom)
{
    std::string input;
    for (int i = 0; i < 5000; ++i) {
        auto length = static_cast<std::size_t>(1 + i % 60);
        input += std::string(length, static_cast<char>('a' + i % 26)) + ' ';
    }
    io::memory_source from(input, 4096);
    io::reader in(from, 4096);
    std::string w;
    w.reserve(64);
    std::size_t before = allocations;
    int words = 0;
    while (in.word(w))
        ++words;
    EXPECT_EQ(words, 5000);
    EXPECT_EQ(allocations, before);
}

}  // namespace
