// Word equality and word order against plain byte-by-byte models, on every
// pair of a family of words that covers each load size, each tail length
// and the bytes where signed and unsigned order part; equality also of
// words as the reader hands them out, read past their ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "words.h"

namespace {

// The order the programs promise: bytes unsigned, a proper prefix first.
bool model_before(std::string_view a, std::string_view b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

const char bytes[] = {'\x00', '\x7f', '\x80', '\xff'};
constexpr std::size_t longest = 24;

// A word and the memory around it. The bytes just before and after the word
// are `pad`, so that a comparison that reads outside the word sees the two
// sides differ there: as many as io::padding at least, which a comparison
// of words as read may read.
constexpr std::size_t pad_bytes = std::max<std::size_t>(16, io::padding);
struct laid_word {
    std::string word;    // its room beyond the end holds pad as well
    std::string memory;  // pad, the word, pad

    laid_word(const std::string& w, char pad)
        : word(w + std::string(pad_bytes, pad)), memory(pad_bytes, pad)
    {
        word.resize(w.size());
        memory += w + std::string(pad_bytes, pad);
    }
    std::string_view view() const { return {memory.data() + pad_bytes, word.size()}; }
};

// Equality as the programs ask it, of a word and of a word as read (a view
// that may be read past its end), with both sides' bytes past their ends
// unlike: each way must agree with the bytes.
bool agree(const laid_word& a, const laid_word& b, bool equal)
{
    return io::same(a.word, b.word) == equal && io::same_padded(a.word, b.view()) == equal &&
           io::same_padded(b.word, a.view()) == equal;
}

// Each length from 0 to `longest`, all of one background byte, and each such
// word with one of its bytes changed to each of the others.
std::vector<std::string> family(char background)
{
    std::vector<std::string> words;
    for (std::size_t n = 0; n <= longest; ++n) {
        words.emplace_back(n, background);
        for (std::size_t at = 0; at < n; ++at)
            for (char b : bytes)
                if (b != background) {
                    words.emplace_back(n, background);
                    words.back()[at] = b;
                }
    }
    return words;
}

// Every ordered pair of one family: of the same length and one byte apart,
// one a proper prefix of the other, or of different lengths and one byte
// apart before the shorter one ends. The sides are laid on different pads.
// Agreeing with the model on both orders of every pair makes the order a
// strict weak one on these words, with "neither before the other" exactly
// when they are equal.
TEST(WordComparison, EqualityAndOrderAgreeWithTheBytes)
{
    const io::word_order before;
    for (char background : bytes) {
        const std::vector<std::string> words = family(background);
        std::vector<laid_word> as, bs;  // never moved: a short string's move drops its pad
        as.reserve(words.size());
        bs.reserve(words.size());
        for (const std::string& w : words) {
            as.emplace_back(w, '\x00');
            bs.emplace_back(w, '\xff');
        }
        int failures = 0;
        for (const laid_word& a : as)
            for (const laid_word& b : bs) {
                bool equal = a.word == b.word;
                bool a_first = model_before(a.word, b.word);
                bool b_first = model_before(b.word, a.word);
                if (agree(a, b, equal) && before(a.view(), b.view()) == a_first &&
                    before(b.view(), a.view()) == b_first)
                    continue;
                ADD_FAILURE() << testing::PrintToString(a.word) << " and "
                              << testing::PrintToString(b.word) << ": same "
                              << io::same(a.word, b.word) << ", before "
                              << before(a.view(), b.view()) << ", after "
                              << before(b.view(), a.view());
                if (++failures == 10)
                    return;
            }
    }
}

// Longer words, compared in pieces: of every length up to past the
// longest that is compared so, equal, or one byte apart at any place, or
// one a byte longer. Each side keeps other bytes past its end, where no
// comparison may look.
TEST(WordComparison, LongWordsAreEqualExactlyWhenTheirBytesAre)
{
    int failures = 0;
    for (std::size_t n = 0; n <= 160; ++n) {
        std::string word;
        for (std::size_t i = 0; i < n; ++i)
            word += static_cast<char>('a' + i % 23);
        std::vector<std::string> words{word, word + 'x'};
        for (std::size_t at = 0; at < n; ++at)
            for (char change : {'\x01', '\x80'}) {
                words.push_back(word);
                words.back()[at] = static_cast<char>(words.back()[at] ^ change);
            }
        const laid_word a(word, '\x00');
        std::vector<laid_word> others;  // never moved, as above
        others.reserve(words.size());
        for (const std::string& w : words)
            others.emplace_back(w, '\xff');
        for (const laid_word& other : others) {
            const bool equal = other.word == word;
            if (!agree(a, other, equal) || !agree(other, a, equal)) {
                ADD_FAILURE() << testing::PrintToString(a.word) << " and "
                              << testing::PrintToString(other.word) << ": same "
                              << io::same(a.word, other.word);
                if (++failures == 10)
                    return;
            }
        }
    }
}

}  // namespace
