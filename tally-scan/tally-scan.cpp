// tally-scan: count the different words of the input by keeping them at the
// front of a fixed table and finding each new read by a search that the
// word's own slot ends.
#include <cstdint>
#include <string>
#include <string_view>

#include "io.h"
#include "tag.h"
#include "tag_search.h"
#include "words.h"

const char io::program[] = "tally-scan";

int main()
{
    std::string s[1024];
    static scan::tag_table tags;  // each slot's tag, a short hash of its word, at a fixed place
    const scan::tag_search find = scan::search_for_this_machine();
    std::int32_t n = 0;
    std::int32_t k = 0;  // slots 0 to k-1 hold k different words

    io::read_count(n);
    // w is the number of words read so far, so that it never passes n. Once
    // a read has failed, every later one fails too and adds nothing.
    bool more = true;
    for (std::int32_t w = 0; w < n && more; w++) {
        if (k == 1024)
            io::fail("the table is full: 1024 different words, and the count asks for more");
        // The word goes into s[k]; it is compared as the reader read it,
        // where no store has just written its bytes.
        std::string_view word;
        more = io::read_word(s[k], word);
        // After a failed read too: s[k] may be a slot never read into.
        // Slot 0, where the commonest word stands, is compared at once, with
        // no branch on a short word's length: a match there is the likely
        // branch, laid out as the fall-through. Past it, the words are
        // compared where their tags are the same, and slot k, taken to have
        // the word's tag, ends the search; there they are most often equal,
        // which the plain comparison tells in fewer steps. The word's tag is
        // made once, for every step of the search.
        std::int32_t i = 0;
        if (!io::same_padded(s[0], word)) [[unlikely]] {
            const scan::tag x = scan::tag_of(word);
            do
                i = find(tags, k, x, i + 1);
            while (!io::same(s[i], word));
        }
        if (i == k)
            k++;
    }

    io::write_result(static_cast<std::size_t>(k));
    return 0;
}
