// read-only: reads the count and the words as the tally programs do, and
// counts nothing. Its time on an input is what reading alone costs there;
// a program's time beyond it is its method's own.
#include <cstdint>
#include <string>

#include "io.h"

const char io::program[] = "read-only";

int main()
{
    std::int32_t n = 0;
    std::string word;

    io::read_count(n);
    // The programs' loop: at most n reads, none after one has failed.
    std::size_t words = 0;
    bool more = true;
    for (std::int32_t i = 0; i < n && more; i++) {
        word.clear();
        more = io::read_word(word);
        words += more;
    }

    // The number of words read, written as the programs write theirs.
    io::write_result(words);
    return 0;
}
