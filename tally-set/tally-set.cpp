// tally-set: count the different words of the input by inserting every word
// into an ordered set.
#include <cstdint>
#include <string>

#include "io.h"
#include "word_batch.h"
#include "word_tree.h"

const char io::program[] = "tally-set";

// Nothing here throws: the node store ends the program when memory runs
// out, the reader takes its own memory, and a long word moves into its node.
int main()
{
    // An AVL tree of small nodes: one word each, packed in large blocks.
    word_tree S;
    // The words read ahead of their insertion, so that the walks of many of
    // them through S overlap; each reaches S within a batch of its reading.
    word_batch batch(S);
    std::int32_t n = 0;

    io::read_count(n);
    // i is the number of words read so far, so that it never passes n. Once
    // a read has failed, every later one fails too and would insert the
    // empty word again.
    bool more = true;
    for (std::int32_t i = 0; i < n && more; i++) {
        std::string& word = batch.fresh();  // a fresh, empty word
        more = io::read_word(word);
        batch.insert(word);  // into S, with the rest of its batch
    }
    batch.flush();

    io::write_result(S.size());
    return 0;
}
