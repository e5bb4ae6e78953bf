// tally-set: count the different words of the input by inserting every word
// into an ordered set.
#include <cstdint>
#include <new>
#include <set>
#include <string>
#include <string_view>

#include "io.h"

const char io::program[] = "tally-set";

namespace {

// Byte order, each byte unsigned, a proper prefix first. It compares the
// words as they are stored, so a word is looked up without a copy.
struct word_order {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept
    {
        return a < b;
    }
};

}  // namespace

int main()
try {
    std::set<std::string, word_order> S;
    std::int32_t n = 0;
    std::string word;

    io::read_count(n);
    for (std::int32_t i = 1; i <= n; i++) {
        word.clear();  // a fresh, empty word; its room is kept for the next
        bool more = io::read_word(word);
        auto at = S.lower_bound(word);
        if (at == S.end() || S.key_comp()(word, *at))
            S.emplace_hint(at, word);
        // Every later read fails too and would insert the empty word again.
        if (!more)
            break;
    }

    io::write_result(S.size());
    return 0;
} catch (const std::bad_alloc&) {
    io::fail("out of memory");
}
