// tally-blank: count the different words of the input by blanking every
// later repeat of a word in a fixed table.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "io.h"
#include "words.h"

const char io::program[] = "tally-blank";

namespace {

// Slots 1 to 1000 hold the words; slot 0 is never used. An empty slot is
// a removed repeat or a read that failed: no word read is ever empty.
std::string s[1001];
std::int32_t n;

[[noreturn]] void over_the_limit(std::int32_t count);

}  // namespace

int main()
{
    io::read_count(n);
    if (n > 1000)
        over_the_limit(n);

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

namespace {

// The message is put together on the stack: it must not need the memory
// that may be running out.
void over_the_limit(std::int32_t count)
{
    constexpr std::string_view before = "count ", after = " is over the limit of 1000 words";
    char what[64];
    char* p = before.copy(what, before.size()) + what;
    p = std::to_chars(p, what + sizeof what, count).ptr;
    p += after.copy(p, after.size());
    io::fail(std::string_view(what, static_cast<std::size_t>(p - what)));
}

}  // namespace
