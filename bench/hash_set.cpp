// hash-set: the strongest plain counter of different words that the
// benchmark knows of. The whole input is read at once; the words, found
// with the programs' own white-space test, are views into it, kept in an
// open-addressing hash set (Abseil's flat_hash_set). The count on the first
// line is taken as the number of words to look at, as bench inputs hold it.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include <absl/container/flat_hash_set.h>

#include "find_space.h"
#include "io.h"

const char io::program[] = "hash_set";

namespace {

// Standard input, whole.
struct whole_input {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
};

whole_input read_all()
{
    whole_input in;
    std::size_t cap = std::size_t{1} << 20;
    in.bytes = std::make_unique_for_overwrite<char[]>(cap);
    for (;;) {
        if (in.size == cap) {
            auto more = std::make_unique_for_overwrite<char[]>(2 * cap);
            std::copy_n(in.bytes.get(), in.size, more.get());
            in.bytes = std::move(more);
            cap *= 2;
        }
        std::ptrdiff_t got = io::detail::standard_source.fill(in.bytes.get() + in.size,
                                                              cap - in.size);
        if (got < 0)
            io::fail("cannot read standard input");
        if (got == 0)
            return in;
        in.size += static_cast<std::size_t>(got);
    }
}

}  // namespace

int main()
{
    using io::detail::is_space;
    const whole_input in = read_all();
    const char* p = in.bytes.get();
    const char* const end = p + in.size;

    // The next word from p on, or an empty view at the end.
    auto next = [&p, end]() {
        while (p < end && is_space(*p))
            ++p;
        const char* start = p;
        p = io::detail::find_space_64(p, end);
        return std::string_view(start, static_cast<std::size_t>(p - start));
    };

    std::string_view count = next();
    std::int64_t n = 0;
    std::from_chars(count.data(), count.data() + count.size(), n);
    absl::flat_hash_set<std::string_view> different;
    for (std::int64_t w = 0; w < n && p < end; w++) {
        std::string_view word = next();
        if (word.empty())
            break;
        different.insert(word);
    }
    io::write_result(different.size());
    return 0;
}
