// tally-set's tree and node store in process: the tree's order, balance and
// size after inserts in many orders, its walks, one word's and a batch's,
// and where the store puts nodes and bytes.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run.h"
#include "word_batch.h"
#include "word_tree.h"

const char io::program[] = "word_tree_test";

namespace {

namespace limits = tally_set::limits;
using tally_test::quoted;
using words = std::vector<std::string>;

// A letter, then a number: built in place, where "q" + std::to_string(i)
// sets off a false -Wrestrict in GCC 12.
std::string numbered(char letter, std::size_t i)
{
    std::string word(1, letter);
    word += std::to_string(i);
    return word;
}

// Words alike in their first `shared` bytes, numbered in the bytes after.
words alike(std::size_t shared, int count)
{
    words w;
    for (int i = 0; i < count; ++i)
        w.push_back(std::string(shared, 'p') + std::to_string(i * 7919 % 1000));
    return w;
}

words shuffled(words w, unsigned seed)
{
    std::mt19937 rng(seed);
    std::shuffle(w.begin(), w.end(), rng);
    return w;
}

words sorted(words w)
{
    std::sort(w.begin(), w.end(), io::word_order{});
    return w;
}

words reversed(words w)
{
    w = sorted(w);
    std::reverse(w.begin(), w.end());
    return w;
}

// Every word of lengths 0 to 40 over a few bytes, NUL and 0xff among them.
words every_length()
{
    words w;
    const char bytes[] = {'\0', 'a', '\x7f', '\x80', '\xff'};
    for (std::size_t n = 0; n <= 40; ++n)
        for (std::size_t b = 0; b < sizeof bytes; ++b) {
            w.push_back(std::string(n, bytes[b]));
            if (n > 0) {
                w.push_back(std::string(n - 1, bytes[b]) + bytes[(b + 1) % sizeof bytes]);
                w.push_back(bytes[(b + 2) % sizeof bytes] + std::string(n - 1, bytes[b]));
            }
        }
    return w;
}

// Words that differ only past the 8 bytes of their prefix, or only in
// their length, or in a NUL where the prefix pads with zeros.
words past_the_prefix()
{
    words w = {"abcdefgh", "abcdefg", "abcdefgh", "abcdefg", "abcdefgh\xff", "abcdefghi"};
    w[2].push_back('\0');
    w[3].push_back('\0');
    for (std::size_t n = 0; n < 24; ++n)
        w.push_back("abcdefgh" + std::string(n, '\0'));
    words more = alike(8, 50);
    words longer = alike(30, 50);
    w.insert(w.end(), more.begin(), more.end());
    w.insert(w.end(), longer.begin(), longer.end());
    return w;
}

// Long words, moved in whole or copied, alike but for their ends or their
// lengths.
words long_ones()
{
    const std::size_t big = limits::moved_in;
    words w;
    for (std::size_t n : {big - 1, big, big + 1, 3 * big})
        for (char end : {'a', 'b'})
            w.push_back(std::string(n, 'L') + end);
    w.push_back(std::string(big + 5, 'L'));
    w.push_back("L");
    return w;
}

// Words whose heads of 0 to 40 bytes they share, and part in the middle
// of, numbered after; so that the nodes at every depth take their prefixes
// from past shared bytes of every count.
words shared_heads()
{
    words w;
    for (std::size_t n = 0; n <= 40; ++n)
        for (int i = 0; i < 24; ++i) {
            std::string head(n, 'h');
            if (n > 0)
                head[n / 2] = "hgi"[i % 3];
            w.push_back(head + std::to_string(i * 7919 % 1000));
        }
    return w;
}

// Words that are heads of each other: every length to 40 of one byte, and
// each with a NUL, two NULs and 0xff after it.
words heads_of_each_other()
{
    const std::string ends[] = {"", std::string(1, '\0'), std::string(2, '\0'), "\xff"};
    words w;
    for (std::size_t n = 0; n <= 40; ++n)
        for (const std::string& end : ends)
            w.push_back(std::string(n, 'p') + end);
    return w;
}

// Groups of words that share less and less of one head of the longest
// length kept, a group to each count in `shares`, the first with a word
// long enough to move in whole: the head that the tree keeps is shortened
// as each group comes, and given up when too short, or shortened too often.
words shrinking_heads(const std::vector<std::size_t>& shares)
{
    std::string head(limits::head_most, ' ');
    for (std::size_t i = 0; i < head.size(); ++i)
        head[i] = "abcdefghijklmnopqrstuvwxyz/"[i % 27];
    words w = {head + std::string(limits::moved_in, 'm')};
    int n = 0;
    for (std::size_t share : shares)
        for (int i = 0; i < 150; ++i, ++n)
            w.push_back(head.substr(0, share) + std::to_string(n * 7919 % 100000));
    return w;
}

// `count` shares of the head, evenly from the longest kept down to `last`:
// count - 1 shortenings.
std::vector<std::size_t> shares_down(std::size_t last, std::size_t count)
{
    std::vector<std::size_t> shares;
    const std::size_t most = limits::head_most;
    for (std::size_t i = 0; i < count; ++i)
        shares.push_back(most - (most - last) * i / (count - 1));
    return shares;
}

// The head that the tree keeps at the end of shrinking_heads(kept_heads()):
// shortened as often as it may be, short of the last time, and longer than
// the shortest head kept.
constexpr std::size_t last_head = limits::least_head + 4;
std::vector<std::size_t> kept_heads()
{
    return shares_down(last_head, limits::most_shortenings);
}

// Shortened as often as it may be, the last time too short to be kept.
std::vector<std::size_t> too_short_heads()
{
    std::vector<std::size_t> shares = kept_heads();
    shares.push_back(limits::least_head - 2);
    return shares;
}

// Shortened more often than it may be, every share long enough to keep.
std::vector<std::size_t> too_often_heads()
{
    return shares_down(limits::least_head, limits::most_shortenings + 3);
}

words many(int count, unsigned seed)
{
    words w;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> length(0, 12);
    std::uniform_int_distribution<int> byte(0, 3);
    for (int i = 0; i < count; ++i) {
        std::string s(static_cast<std::size_t>(length(rng)), 'a');
        for (char& c : s)
            c = "ab\0\xff"[byte(rng)];
        w.push_back(s);
    }
    return w;
}

struct order_case {
    const char* name;
    words in;
};

std::vector<order_case> order_cases()
{
    words thousands;
    for (int i = 0; i < 5000; ++i)
        thousands.push_back(std::string(1, 'w').append(std::to_string(i)));
    return {
        {"nothing", {}},
        {"the empty word", {""}},
        {"the empty word again", {"", "", ""}},
        {"all equal", words(100, "same")},
        {"random", shuffled(thousands, 1)},
        {"sorted", sorted(thousands)},
        {"reverse", reversed(thousands)},
        {"random with repeats", many(20000, 2)},
        {"sorted with repeats", sorted(many(5000, 3))},
        {"every length", every_length()},
        {"every length, sorted", sorted(every_length())},
        {"every length, reverse", reversed(every_length())},
        {"past the prefix", past_the_prefix()},
        {"past the prefix, shuffled", shuffled(past_the_prefix(), 4)},
        {"past the prefix, sorted", sorted(past_the_prefix())},
        {"past the prefix, reverse", reversed(past_the_prefix())},
        {"shared heads", shuffled(shared_heads(), 5)},
        {"shared heads, sorted", sorted(shared_heads())},
        {"shared heads, reverse", reversed(shared_heads())},
        {"heads of each other", shuffled(heads_of_each_other(), 6)},
        {"heads shortened, the last too short", shrinking_heads(too_short_heads())},
        {"heads shortened, then given up", shrinking_heads(too_often_heads())},
        {"heads shortened, shuffled", shuffled(shrinking_heads(kept_heads()), 7)},
        {"heads of each other, sorted", sorted(heads_of_each_other())},
        {"heads of each other, reverse", reversed(heads_of_each_other())},
        {"long", long_ones()},
        {"long, reverse", reversed(long_ones())},
    };
}

// Height of the subtree at i; checks each node's balance on the way, and
// adds its words in order to `out`.
int check(const word_tree& t, std::uint32_t i, words& out)
{
    if (i == 0)
        return 0;
    const tally_set::node& n = t[i];
    int left = check(t, n.child[0], out);
    out.push_back(t.word_of(n));
    int right = check(t, n.child[1], out);
    EXPECT_EQ(n.balance, right - left) << "at the node of " << quoted(out.back(), 20);
    EXPECT_LE(std::abs(right - left), 1);
    return 1 + std::max(left, right);
}

TEST(WordTree, OrderBalanceAndSizeAfterInserts)
{
    for (const order_case& c : order_cases()) {
        SCOPED_TRACE(c.name);
        word_tree t;
        std::set<std::string, io::word_order> model;
        for (const std::string& w : c.in) {
            std::string word = w;
            EXPECT_EQ(t.insert(word), model.insert(w).second) << quoted(w, 20);
        }
        words walked;
        int height = check(t, t.root(), walked);
        EXPECT_EQ(t.size(), model.size());
        // In order, strictly increasing, and the model's words.
        EXPECT_TRUE(std::equal(walked.begin(), walked.end(), model.begin(), model.end()));
        for (std::size_t i = 1; i < walked.size(); ++i)
            EXPECT_TRUE(io::word_order{}(walked[i - 1], walked[i])) << i;
        // An AVL tree of d nodes is below 1.4405 log2(d + 2) - 0.3277 levels.
        EXPECT_LT(height, 1.4405 * std::log2(static_cast<double>(model.size()) + 2) - 0.3277);
    }
}

// Words inserted by the ways that find_ways() found for a whole batch
// before any of them went in: a way that an earlier word of the batch
// changed, by a word put where it ends, a rotation about it or a new root, is
// not taken; the tree is as the model says whatever the batch holds.
TEST(WordTree, InsertsByWaysFoundBeforeTheirBatch)
{
    std::size_t by_ways = 0;  // batches inserted by the ways found
    for (const order_case& c : order_cases()) {
        SCOPED_TRACE(c.name);
        word_tree t;
        std::set<std::string, io::word_order> model;
        // All different, as many as the largest small tree and more.
        for (std::size_t i = 0; i <= limits::small; ++i) {
            std::string word = numbered('t', i * 7919 % 1000003);
            model.insert(word);
            t.insert(word);
        }
        ASSERT_GT(t.size(), limits::small);
        const std::size_t most = word_batch::most_words;
        bool absent[most];
        tally_set::way ways[most];
        for (std::size_t from = 0; from < c.in.size(); from += most) {
            const std::size_t count = std::min(most, c.in.size() - from);
            words batch(c.in.begin() + static_cast<std::ptrdiff_t>(from),
                        c.in.begin() + static_cast<std::ptrdiff_t>(from + count));
            std::fill_n(absent, most, false);
            t.find_absent(batch.data(), count, absent);
            const bool found = t.find_ways(batch.data(), count, absent, ways);
            by_ways += found;
            for (std::size_t i = 0; i < count; ++i) {
                const bool fresh = model.insert(batch[i]).second;
                ASSERT_TRUE(absent[i] || !fresh) << '"' << batch[i].substr(0, 20) << '"';
                if (absent[i]) {
                    EXPECT_EQ(t.insert(batch[i], found ? &ways[i] : nullptr), fresh)
                        << '"' << batch[i].substr(0, 20) << '"';
                }
            }
        }
        words walked;
        EXPECT_EQ(check(t, t.root(), walked), static_cast<int>(t.height()));
        EXPECT_EQ(t.size(), model.size());
        EXPECT_TRUE(std::equal(walked.begin(), walked.end(), model.begin(), model.end()));
    }
    EXPECT_GT(by_ways, 0U);
}

// The same, where the root is rotated inside a batch: words put after all
// others in order, batch after batch, until one rotates the root; then
// words before all others, whose ways began at the old root.
TEST(WordTree, InsertsByWaysFoundBeforeTheRootRotated)
{
    word_tree t;
    std::set<std::string, io::word_order> model;
    const auto add = [&](std::string word) {
        model.insert(word);
        t.insert(word);
    };
    std::size_t next = 0;
    while (t.size() <= limits::small)
        add(numbered('m', 100000 + next++));
    const std::size_t most = word_batch::most_words;
    const std::size_t before = 16;
    bool absent[most];
    tally_set::way ways[most];
    bool rotated = false;
    for (std::size_t round = 0; !rotated && round < 400; ++round) {
        words batch;
        while (batch.size() < most - before)
            batch.push_back(numbered('m', 100000 + next++));
        // Spread over the lower third of the words so far, each at a leaf
        // of its own.
        for (std::size_t i = 0; i < before; ++i)
            batch.push_back(numbered('m', 100000 + (i * 2 + 1) * next / (6 * before)) +
                            std::to_string(round));
        std::fill_n(absent, most, false);
        t.find_absent(batch.data(), most, absent);
        ASSERT_TRUE(t.find_ways(batch.data(), most, absent, ways));
        const std::uint32_t root = t.root();
        for (std::size_t i = 0; i < most; ++i) {
            if (i == most - before)
                rotated = t.root() != root;
            ASSERT_TRUE(absent[i]);
            EXPECT_TRUE(t.insert(batch[i], &ways[i]));
            model.insert(batch[i]);
        }
    }
    ASSERT_TRUE(rotated) << "no batch rotated the root";
    words walked;
    EXPECT_EQ(check(t, t.root(), walked), static_cast<int>(t.height()));
    EXPECT_EQ(t.size(), model.size());
    EXPECT_TRUE(std::equal(walked.begin(), walked.end(), model.begin(), model.end()));
}

// One walk, as a tiny tree takes each word, and the walks of a batch:
// every word held is found, and none of the words next to them (one byte
// more or less, the last byte changed) unless held too; a word missed
// would only cost the insertion's own walk, a word found wrongly would be
// lost.
TEST(WordTree, WalksFindWhatIsHeldAndNothingElse)
{
    for (const order_case& c : order_cases()) {
        SCOPED_TRACE(c.name);
        word_tree t;
        std::set<std::string, io::word_order> model;
        for (std::size_t i = 0; i < c.in.size(); i += 2) {
            std::string word = c.in[i];
            t.insert(word);
            model.insert(c.in[i]);
        }
        words asked;
        for (const std::string& w : c.in) {
            words near = {w, w + '\0', w + 'a', w + '\xff'};
            if (!w.empty()) {
                near.push_back(w.substr(0, w.size() - 1));
                near.push_back(w.substr(0, w.size() - 1) + static_cast<char>(w.back() + 1));
                near.push_back(w.substr(0, w.size() - 1) + static_cast<char>(w.back() - 1));
            }
            for (const std::string& v : near)
                ASSERT_EQ(t.contains(v), model.contains(v)) << quoted(v, 20);
            asked.insert(asked.end(), near.begin(), near.end());
        }
        auto absent = std::make_unique<bool[]>(asked.size());
        t.find_absent(asked.data(), asked.size(), absent.get());
        for (std::size_t i = 0; i < asked.size(); ++i)
            ASSERT_EQ(absent[i], !model.contains(asked[i])) << quoted(asked[i], 20);
    }
}

// The shrinking heads end where their names say: a head kept, given up as
// too short, given up as shortened too often.
TEST(WordTree, ShrinkingHeadsEndWhereTheySay)
{
    const struct {
        const char* name;
        std::vector<std::size_t> shares;
        std::size_t head;
    } cases[] = {
        {"kept", kept_heads(), last_head},
        {"too short", too_short_heads(), 0},
        {"too often", too_often_heads(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        word_tree t;
        for (const std::string& w : shrinking_heads(c.shares)) {
            std::string word = w;
            t.insert(word);
        }
        EXPECT_EQ(t.head().size, c.head);
    }
}

// A tree whose words all begin with one head, small and past its small
// size: words that do not begin with it, shorter ones among them, are
// absent at once, wherever they come in a batch; those that do are walked
// as any other.
TEST(WordTree, WalksAskWordsOutsideTheHead)
{
    const words held = shrinking_heads(kept_heads());  // a head of last_head bytes at the end
    constexpr std::size_t h = last_head;
    words asked = {""};
    for (std::size_t i = 0; i < held.size(); i += 3) {
        const std::string& w = held[i];
        asked.push_back(w);
        asked.push_back(w.substr(0, h - 1));
        asked.push_back(static_cast<char>(w[0] ^ 1) + w.substr(1));
        asked.push_back(w.substr(0, h - 1) + '#' + w.substr(h));
        asked.push_back(w + "0");
    }
    for (std::size_t more : {std::size_t{0}, limits::small}) {
        word_tree t;
        std::set<std::string, io::word_order> model;
        for (const std::string& w : held) {
            std::string word = w;
            t.insert(word);
            model.insert(w);
        }
        for (std::size_t i = 0; i < more; ++i) {
            std::string word = held.back().substr(0, h) + "more" + std::to_string(i);
            model.insert(word);
            t.insert(word);
        }
        SCOPED_TRACE(t.size() <= limits::small ? "lock step" : "interleaved");
        auto marks = std::make_unique<bool[]>(asked.size());
        t.find_absent(asked.data(), asked.size(), marks.get());
        for (std::size_t i = 0; i < asked.size(); ++i) {
            const bool held_here = model.contains(asked[i]);
            EXPECT_EQ(marks[i], !held_here) << quoted(asked[i], 20);
            EXPECT_EQ(t.contains(asked[i]), held_here) << quoted(asked[i], 20);
        }
    }
}

// Heads of 8 to 64 bytes, whole blocks of 8 or not: a word that differs from
// the head in any one byte is absent, in lock step and interleaved, whatever
// follows: a held word's rest, or the rest of a held word whose first 8
// bytes after the head are zero, the prefix that a descent takes for a word
// outside the head (a verdict from that node alone would find it held).
TEST(WordTree, EveryByteOfTheHeadIsChecked)
{
    for (std::size_t h : {8, 9, 15, 16, 17, 24, 25, 40, 63, 64}) {
        std::string head(h, ' ');
        for (std::size_t i = 0; i < h; ++i)
            head[i] = "abcdefghijklmnopqrstuvwxyz/"[i % 27];
        const std::string held = head + std::to_string(7919);
        const std::string zeros = head + std::string(8, '\0') + "xyz";
        for (std::size_t more : {std::size_t{20}, limits::small + 1}) {
            word_tree t;
            for (std::size_t i = 0; i < more; ++i) {
                std::string word = i == 0 ? zeros : head + std::to_string(i * 7919 % 100000);
                t.insert(word);
            }
            SCOPED_TRACE(testing::Message()
                         << h << " bytes, "
                         << (t.size() <= limits::small ? "lock step" : "interleaved"));
            ASSERT_EQ(t.head().size, h);
            words asked = {held, zeros};
            for (std::size_t at = 0; at < h; ++at) {
                std::string w = held;
                w[at] = static_cast<char>(w[at] ^ 1);
                asked.push_back(w);
                w = head + "ABCDEFGHxyz";
                w[at] = static_cast<char>(w[at] ^ 1);
                asked.push_back(w);
            }
            auto marks = std::make_unique<bool[]>(asked.size());
            t.find_absent(asked.data(), asked.size(), marks.get());
            for (std::size_t i = 0; i < asked.size(); ++i) {
                const bool inside = i < 2;
                EXPECT_EQ(marks[i], !inside) << "byte " << (i - 2) / 2;
                EXPECT_EQ(t.contains(asked[i]), inside) << "byte " << (i - 2) / 2;
            }
        }
    }
}

// Whether two nodes are the same in every field: a node made again has its
// rest of the bytes copied anew, elsewhere.
bool same_node(const tally_set::node& a, const tally_set::node& b)
{
    return a.prefix == b.prefix && a.rest == b.rest && a.child[0] == b.child[0] &&
           a.child[1] == b.child[1] && a.length == b.length && a.balance == b.balance;
}

// A word that is the whole head, held with the words that go on from it,
// first or after them (the head then shortened to it): it begins with the
// head, so it is found, alone or in a batch, in lock step and interleaved, and
// inserted again it is a repeat that changes no node.
TEST(WordTree, AWordThatIsTheWholeHeadIsInside)
{
    const std::string head = "/usr/share/doc/";
    for (bool head_first : {true, false})
        for (std::size_t more : {std::size_t{20}, limits::small}) {
            words held;
            for (std::size_t i = 0; i < more; ++i)
                held.push_back(head + "package-" + std::to_string(i) + "/copyright");
            held.insert(head_first ? held.begin() : held.end(), head);
            word_tree t;
            for (const std::string& w : held) {
                std::string word = w;
                t.insert(word);
            }
            SCOPED_TRACE(testing::Message()
                         << (head_first ? "the head first" : "the head last") << ", "
                         << (t.size() <= limits::small ? "lock step" : "interleaved"));
            ASSERT_EQ(t.size(), more + 1);
            EXPECT_TRUE(t.contains(head));
            const words asked = {head + "x", head, head.substr(0, head.size() - 1), held[1]};
            bool absent[4] = {};
            t.find_absent(asked.data(), asked.size(), absent);
            EXPECT_TRUE(absent[0]);
            EXPECT_FALSE(absent[1]) << "the head";
            EXPECT_TRUE(absent[2]);
            EXPECT_FALSE(absent[3]);
            std::vector<tally_set::node> before;
            for (std::uint32_t i = 1; i <= t.size(); ++i)
                before.push_back(t[i]);
            for (int again = 0; again < limits::most_shortenings + 1; ++again) {
                std::string word = head;
                EXPECT_FALSE(t.insert(word));
            }
            EXPECT_EQ(t.size(), more + 1);
            std::size_t made_again = 0;
            for (std::uint32_t i = 1; i <= t.size(); ++i)
                made_again += !same_node(t[i], before[i - 1]);
            EXPECT_EQ(made_again, 0u) << "of " << t.size() << " nodes";
        }
}

// The walks of a batch, in lock step in a small tree and interleaved in a
// larger one: every word, present or not, marks as the model says, whatever
// the batch's count against the walks that go at once.
TEST(WordTree, WalksOfABatchFindWhatIsAbsent)
{
    words held = many(3000, 5);
    words asked = many(400, 6);
    for (const words& more : {shared_heads(), heads_of_each_other(), every_length()})
        for (std::size_t i = 0; i < more.size(); ++i) {
            held.push_back(more[i]);
            asked.push_back(more[(i * 7 + 3) % more.size()] + (i % 5 == 0 ? "x" : ""));
        }
    asked.push_back("");
    // Strings that hold other bytes past their words' ends, as the reader's
    // copies do: a walk looks at a word's own bytes alone.
    for (std::string& w : asked) {
        const std::size_t n = w.size();
        w.append(n < 15 ? 15 - n : 16, '\x7f');  // in place where it fits
        w.resize(n);
    }
    asked.push_back(std::string(limits::moved_in + 3, 'L'));
    const std::size_t a = limits::lock_step;
    const std::size_t k = limits::interleaved;
    // One buffer for every count, its last entry past the largest batch (a
    // buffer made for each count makes g++ 12 warn of a bound it cannot see).
    auto marks = std::make_unique<bool[]>(asked.size() + 1);
    for (std::size_t more : {std::size_t{0}, limits::small}) {
        word_tree t;
        std::set<std::string, io::word_order> model;
        for (std::size_t i = 0; i < held.size(); i += 2) {
            std::string word = held[i];
            t.insert(word);
            model.insert(held[i]);
        }
        for (std::size_t i = 0; i < more; ++i) {
            std::string word = numbered('q', i);
            model.insert(word);
            t.insert(word);
        }
        std::string big = asked.back();
        t.insert(big);
        model.insert(asked.back());
        SCOPED_TRACE(t.size() <= limits::small ? "lock step" : "interleaved");
        for (std::size_t count : {std::size_t{0}, std::size_t{1}, a - 1, a, a + 1, k - 1, k, k + 1,
                                  3 * k + 5, asked.size()}) {
            SCOPED_TRACE(count);
            std::fill_n(marks.get(), asked.size() + 1, false);
            t.find_absent(asked.data(), count, marks.get());
            for (std::size_t i = 0; i < count; ++i)
                EXPECT_EQ(marks[i], !model.contains(asked[i])) << i;
            EXPECT_FALSE(marks[count]) << "past the batch";
        }
    }
    word_tree empty;
    bool absent[3] = {};
    empty.find_absent(asked.data(), 2, absent);
    EXPECT_TRUE(absent[0] && absent[1] && !absent[2]);
}

TEST(WordTree, ALongWordMovesInAndAShortOneIsCopied)
{
    word_tree t;
    std::string big(limits::moved_in, 'm');
    const auto bytes = reinterpret_cast<std::uintptr_t>(big.data());
    ASSERT_TRUE(t.insert(big));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(t[t.root()].whole->data()), bytes);
    std::string small = "copied, not moved";
    ASSERT_TRUE(t.insert(small));
    EXPECT_EQ(small, "copied, not moved");
}

using tally_set::store;

// A batch that words are added to one by one, into a tree already large
// enough to be walked in batches.
struct batch_into_a_large_tree {
    batch_into_a_large_tree()
    {
        for (std::size_t i = 0; i < limits::small + 1000; ++i)
            add(std::string(1, 't').append(std::to_string(i)));
        b.flush();
    }
    void add(const std::string& w)
    {
        std::string& s = b.fresh();
        s = w;
        b.insert(s);
    }
    word_tree t;
    word_batch b{t};
};

// A tiny tree takes each word as it is read; a small one takes words a
// group at a time, as many as walk in lock step; then the batch is larger. A
// repeat counts as well as a new word, and each reaches the tree neither
// sooner nor later than that.
TEST(WordBatch, WordsReachATreeAsItGrows)
{
    word_tree t;
    word_batch b(t);
    auto add = [&b](const std::string& w) {
        std::string& s = b.fresh();
        s = w;
        b.insert(s);
    };
    add("w0");
    ASSERT_EQ(t.size(), 1u);
    for (std::size_t i = 1; i < word_batch::alone; ++i) {
        add(numbered('w', i - 1));
        ASSERT_EQ(t.size(), i) << "after a repeat of w" << i - 1;
        add(numbered('w', i));
        ASSERT_EQ(t.size(), i + 1) << "after w" << i;
    }
    const std::size_t fresh = limits::lock_step - 1;  // and a repeat ends each group
    std::size_t held = t.size();
    while (t.size() <= limits::small) {
        for (std::size_t j = 0; j < fresh; ++j)
            add(numbered('w', held + j));
        ASSERT_EQ(t.size(), held) << "a group one word short";
        add(numbered('w', held));
        held += fresh;
        ASSERT_EQ(t.size(), held) << "a group whole";
    }
    for (std::size_t i = 0; i + 1 < word_batch::most_words; ++i)
        add(numbered('b', i));
    EXPECT_EQ(t.size(), held) << "a batch one word short";
    add("last");
    EXPECT_EQ(t.size(), held + word_batch::most_words);
}

// A tree of exactly limits::small words is still small, and takes words a
// group at a time; one word more, and it takes them a batch at a time.
TEST(WordBatch, GroupsEndWhereTheTreeStopsBeingSmall)
{
    for (std::size_t past : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(past ? "one word past small" : "small");
        word_tree t;
        for (std::size_t i = 0; i < limits::small + past; ++i) {
            std::string word = numbered('t', i);
            t.insert(word);
        }
        word_batch b(t);
        const std::size_t before = t.size();
        for (std::size_t i = 0; i < limits::lock_step; ++i) {
            std::string& s = b.fresh();
            s = numbered('g', i);
            b.insert(s);
        }
        EXPECT_EQ(t.size(), past ? before : before + limits::lock_step);
        b.flush();
        EXPECT_EQ(t.size(), before + limits::lock_step);
    }
}

// A batch reaches the tree when it is full, when its bytes reach their
// bound, or when a long word ends it, and then starts again from nothing:
// neither sooner nor later.
TEST(WordBatch, WordsReachTheTreeAtTheirBatchsEnd)
{
    batch_into_a_large_tree f;
    const std::size_t before = f.t.size();
    f.add(std::string(word_batch::most_bytes, 'L'));  // a long word ends its batch
    EXPECT_EQ(f.t.size(), before + 1);
    for (std::size_t i = 0; i + 1 < word_batch::most_words; ++i)
        f.add(std::to_string(i));
    EXPECT_EQ(f.t.size(), before + 1) << "the batch is one word short of full";
    f.add("last");
    EXPECT_EQ(f.t.size(), before + word_batch::most_words + 1);
    // Three words of a third of the bound each: every one counts.
    const std::size_t third = word_batch::most_bytes / 3 + 1;
    f.add(std::string(third, 'a'));
    f.add(std::string(third, 'b'));
    EXPECT_EQ(f.t.size(), before + word_batch::most_words + 1) << "two thirds held";
    f.add(std::string(third, 'c'));
    EXPECT_EQ(f.t.size(), before + word_batch::most_words + 4);
}

// Nodes numbered from 1, one right after another and each aligned as the
// tree's node is, kept as they were while the store grows (from 64 KiB to
// past the 2 MiB where it asks for huge pages); node 0 stands for none.
TEST(NodeStore, NodesAreNumberedInOrderAlignedAndKeptAsTheStoreGrows)
{
    store s;
    const std::uint32_t count = 100000;
    for (std::uint32_t i = 1; i <= count; ++i) {
        ASSERT_EQ(s.make(), i);
        s[i].prefix = i;
        s[i].child[1] = ~i;
    }
    for (std::uint32_t i = 1; i <= count; ++i) {
        auto at = reinterpret_cast<std::uintptr_t>(&s[i]);
        ASSERT_EQ(at % alignof(tally_set::node), 0u) << i;
        ASSERT_EQ(s[i].prefix, i);
        ASSERT_EQ(s[i].child[1], ~i);
        ASSERT_EQ(s[i].child[0], 0u);
        if (i < count) {
            ASSERT_EQ(&s[i] + 1, &s[i + 1]) << i;
        }
    }
    // Node 0 has the largest prefix, so that no descent takes it for a word.
    EXPECT_EQ(s[0].prefix, UINT64_MAX);
    EXPECT_EQ(s[0].child[0] | s[0].child[1], 0u);
}

// Bytes packed one after another to the end of their block, a quarter of a
// block among them; more than that in a room of their own, the others
// going on after them.
TEST(NodeStore, BytesArePackedAndALargeWordHasABlockOfItsOwn)
{
    const struct {
        std::size_t size;
        bool packed;
    } rooms[] = {
        {store::byte_block / 4, true},
        {store::byte_block / 4 + 1, false},
        {store::byte_block, false},
        {3 * store::byte_block, false},
    };
    for (const auto& room : rooms) {
        SCOPED_TRACE(room.size);
        store s;
        char* a = s.bytes(3);
        char* b = s.bytes(5);
        EXPECT_EQ(b, a + 3);
        char* c = s.bytes(room.size);
        std::fill(c, c + room.size, 'x');  // all of it writable
        if (room.packed) {
            EXPECT_EQ(c, b + 5);
            EXPECT_EQ(s.bytes(1), c + room.size);
        } else {
            EXPECT_EQ(s.bytes(1), b + 5);
        }
    }
    // Small rooms go on to the block's end, then a new block begins.
    store s;
    std::size_t filled = 0;
    char* last = s.bytes(1);
    for (char* p; filled < 2 * store::byte_block; last = p, ++filled) {
        p = s.bytes(1);
        *p = 'y';
        if (p != last + 1)
            break;
    }
    EXPECT_EQ(filled, store::byte_block - 1);
    // Bytes may be read `overread` past their end, at a block's end too:
    // under the address sanitizer, a block without that room fails here.
    char past[1 + store::overread];
    std::memcpy(past, last, sizeof past);
    EXPECT_EQ(past[0], 'y');
}

// The mapping that holds p, as `file` (/proc/self/maps or smaps) lists it:
// its start, its end, and in smaps its flags; all 0 and empty where there
// is none (an emulator may show its own mappings, not the program's).
struct mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::string flags;
};

mapping mapping_of(const void* p, const char* file)
{
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    std::ifstream maps(file);
    mapping m;
    bool in = false;
    for (std::string line; std::getline(maps, line);) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        char dash = 0;
        std::istringstream l(line);
        if (l >> std::hex >> start >> dash >> end && dash == '-' &&
            line.find(':') > line.find(' ')) {
            in = start <= at && at < end;
            if (in)
                m = {static_cast<std::uintptr_t>(start), static_cast<std::uintptr_t>(end), ""};
        } else if (in && line.rfind("VmFlags:", 0) == 0) {
            m.flags = line.substr(8);
            return m;
        }
    }
    return m;
}

// Enough nodes for a stretch past the 2 MiB from which huge pages are asked for.
constexpr std::uint32_t past_huge = 100000;

bool has_flag(const std::string& flags, const std::string& flag)
{
    std::istringstream f(flags);
    for (std::string w; f >> w;)
        if (w == flag)
            return true;
    return false;
}

TEST(NodeStore, ALargeStretchAsksForHugePages)
{
    if (!store::remaps)
        GTEST_SKIP() << "the nodes are not a mapping of their own";
    if (::access("/sys/kernel/mm/transparent_hugepage", F_OK) != 0)
        GTEST_SKIP() << "the kernel has no huge pages to ask for";
    if (tally_test::emulated())
        GTEST_SKIP() << "an emulator takes the advice on memory and passes none of it on";
    // Node 0 and the rest: a stretch of exactly 2 MiB, and one past it.
    constexpr std::uint32_t two_mib = (std::uint32_t{2} << 20) / sizeof(tally_set::node) - 1;
    for (std::uint32_t count : {two_mib, past_huge}) {
        SCOPED_TRACE(testing::Message() << count << " nodes");
        store s;
        for (std::uint32_t i = 0; i < count; ++i)
            s.make();
        const mapping m = mapping_of(&s[1], "/proc/self/smaps");
        const mapping listed = mapping_of(&s[1], "/proc/self/maps");
        if (m.end == 0 || m.start != listed.start || m.end != listed.end)
            GTEST_SKIP() << "/proc/self/smaps does not show the program's own mappings";
        ASSERT_EQ(m.start, reinterpret_cast<std::uintptr_t>(&s[0]));
        EXPECT_TRUE(has_flag(m.flags, "hg")) << m.flags;
    }
}

// The whole stretch, and nothing but it, goes back to the system with its store.
TEST(NodeStore, ADestroyedStoreLeavesNoneOfItsMapping)
{
    if (!store::remaps)
        GTEST_SKIP() << "the nodes are not a mapping of their own";
    auto s = std::make_unique<store>();
    for (std::uint32_t i = 0; i < past_huge; ++i)
        s->make();
    const mapping m = mapping_of(&(*s)[1], "/proc/self/maps");
    ASSERT_NE(m.end, 0u) << "no mapping holds the nodes";
    ASSERT_EQ(m.start, reinterpret_cast<std::uintptr_t>(&(*s)[0]));
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    char* const start = reinterpret_cast<char*>(&(*s)[0]);
    std::vector<unsigned char> in_core((m.end - m.start) / page);
    std::vector<int> errors;
    errors.reserve(in_core.size());
    s.reset();
    for (std::size_t at = 0; at < m.end - m.start; at += page) {
        int r = ::mincore(start + at, page, in_core.data());
        errors.push_back(r == 0 ? 0 : errno);
    }
    for (std::size_t i = 0; i < errors.size(); ++i)
        ASSERT_EQ(errors[i], ENOMEM) << "page " << i << " of " << errors.size() << " still mapped";
}

}  // namespace
