// tally-blank: count the different words of the input by blanking every
// later repeat of a word in a fixed table.
#include <cstdint>
#include <string>

#include "io.h"
#include "words.h"

const char io::program[] = "tally-blank";

namespace {

// Slots 1 to 1000 hold the words; slot 0 is never used. An empty slot is
// a removed repeat or a read that failed: no word read is ever empty.
std::string s[1001];
std::int32_t n;

}  // namespace

int main()
{
    io::read_count(n);
    if (n > 1000)
        io::fail("count " + std::to_string(n) + " is over the limit of 1000 words");

    for (std::int32_t i = 1; i <= n; i++)
        io::read_word(s[i]);

    // An emptied s[i] only empties slots that are empty already, so removed
    // slots need no test of their own.
    for (std::int32_t i = 1; i < n; i++)
        for (std::int32_t j = i + 1; j <= n; j++)
            if (io::same(s[i], s[j]))
                s[j].clear();

    std::int32_t b = 0;
    for (std::int32_t i = 1; i <= n; i++)
        if (!s[i].empty())
            b++;

    io::write_result(static_cast<std::size_t>(b));
    return 0;
}
