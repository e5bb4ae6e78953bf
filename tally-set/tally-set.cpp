// tally-set: count the different words of the input by inserting every word
// into an ordered set.
#include <cstdint>
#include <memory_resource>
#include <set>
#include <string>

#include "io.h"
#include "node_store.h"
#include "words.h"

const char io::program[] = "tally-set";

// Nothing here throws: the node store ends the program when memory runs
// out, the reader takes its own memory, and a word moves into its node.
int main()
{
    // The nodes come packed from large blocks: fewer cache lines to walk
    // than one allocation each.
    node_store nodes;
    std::pmr::set<std::string, io::word_order> S(&nodes);
    std::int32_t n = 0;
    std::string word;

    io::read_count(n);
    // i is the number of words read so far, so that it never passes n. Once
    // a read has failed, every later one fails too and would insert the
    // empty word again.
    bool more = true;
    for (std::int32_t i = 0; i < n && more; i++) {
        word.clear();  // a fresh, empty word; a repeat leaves its room for the next
        more = io::read_word(word);
        // The set takes a new word's bytes over rather than copying them.
        auto at = S.lower_bound(word);
        if (at == S.end() || S.key_comp()(word, *at))
            S.emplace_hint(at, std::move(word));
    }

    io::write_result(S.size());
    return 0;
}
