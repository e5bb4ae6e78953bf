// An independent model of the input contract and of each program's answer,
// written from the rules and sharing no code with io/: it reads the whole
// input as bytes and works on plain lists.
#ifndef TALLY_TESTS_MODEL_H
#define TALLY_TESTS_MODEL_H

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tally_model {

inline bool white(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

struct parsed {
    std::optional<std::int32_t> count;   // nothing: the count cannot be read
    std::vector<std::string> words;      // every word after the count
    std::size_t count_end = 0;           // the offset just after the count
    std::vector<std::size_t> word_ends;  // the offset just after each word
    bool last_word_ends_input = false;   // no white space after the last word
};

// The words of in[i..], their ends, and whether the last one ends the input.
inline void split_from(std::string_view in, std::size_t i, parsed& p)
{
    std::string cur;
    for (; i < in.size(); ++i) {
        if (white(in[i])) {
            if (!cur.empty()) {
                p.words.push_back(cur);
                p.word_ends.push_back(i);
            }
            cur.clear();
        } else {
            cur += in[i];
        }
    }
    if (!cur.empty()) {
        p.words.push_back(cur);
        p.word_ends.push_back(in.size());
        p.last_word_ends_input = true;
    }
}

// Every word of the input, with no count before them.
inline std::vector<std::string> split(std::string_view in)
{
    parsed p;
    split_from(in, 0, p);
    return p.words;
}

inline parsed parse(std::string_view in)
{
    parsed p;
    std::size_t i = 0;
    while (i < in.size() && white(in[i]))
        ++i;
    bool negative = false;
    if (i < in.size() && (in[i] == '+' || in[i] == '-'))
        negative = in[i++] == '-';
    std::size_t digits_from = i;
    long long v = 0;
    bool too_big = false;
    while (i < in.size() && in[i] >= '0' && in[i] <= '9') {
        v = v * 10 + (in[i] - '0');
        if (v > 2147483648LL)
            too_big = true, v = 2147483648LL;
        ++i;
    }
    if (i == digits_from || too_big || (!negative && v > 2147483647LL))
        return p;
    p.count = static_cast<std::int32_t>(negative ? -v : v);
    p.count_end = i;
    split_from(in, i, p);
    return p;
}

// What a program writes: its number, or nothing when it stops with an error.
struct answer {
    std::optional<std::uint64_t> number;
    bool operator==(const answer&) const = default;
};

inline std::size_t distinct(const std::vector<std::string>& w, std::size_t first_n)
{
    return std::set<std::string>(w.begin(), w.begin() + static_cast<long>(first_n)).size();
}

struct answers {
    answer blank, scan, set;
};

// Each program on this input. Inputs with more than 1023 different words are
// outside the model.
inline answers expected(std::string_view in)
{
    parsed p = parse(in);
    long long n = p.count.value_or(0);
    if (n <= 0)
        return {{0}, {0}, {0}};
    std::size_t m = std::min<std::size_t>(static_cast<std::size_t>(n), p.words.size());
    std::size_t d = distinct(p.words, m);
    bool short_input = m < static_cast<std::size_t>(n);
    answers a;
    // tally-blank counts the words present, and refuses counts over 1000.
    a.blank = n > 1000 ? answer{} : answer{d};
    // tally-scan adds the empty word of the first failed read when its slot
    // was never written: no word read at all, or the last one read was new.
    bool last_new = m == 0 || distinct(p.words, m - 1) < d;
    a.scan = answer{d + (short_input && last_new ? 1 : 0)};
    // tally-set adds the empty word whenever a read failed.
    a.set = answer{d + (short_input ? 1 : 0)};
    return a;
}

}  // namespace tally_model

#endif
