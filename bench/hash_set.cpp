// hash-set: the strongest plain counter of different words that the
// benchmark knows of. The whole input is read at once; its words, found by
// the programs' own edge kernels, are views into it, kept in an
// open-addressing hash set (Abseil's flat_hash_set). The count on the first
// line is taken as the number of words to look at, as bench inputs hold it.
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <absl/strings/string_view.h>

#include "edges.h"
#include "find_space.h"
#include "io.h"

const char io::program[] = "hash_set";

namespace {

// The edge kernels may read this far past the bytes they look at.
constexpr std::size_t pad = 64;

// Standard input, whole, with `pad` bytes of room past it.
struct whole_input {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
};

whole_input read_all()
{
    whole_input in;
    struct stat st {};
    // A file is read into room of its size at once; a pipe into room that
    // doubles.
    std::size_t cap = std::size_t{1} << 20;
    if (fstat(0, &st) == 0 && S_ISREG(st.st_mode))
        cap = std::max(cap, static_cast<std::size_t>(st.st_size) + 1);
    in.bytes = std::make_unique_for_overwrite<char[]>(cap + pad);
    for (;;) {
        if (in.size == cap) {
            auto more = std::make_unique_for_overwrite<char[]>(2 * cap + pad);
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
    const char* const buf = in.bytes.get();
    const io::detail::edge_finder find_edges = io::detail::edges_for_this_machine();
    // Abseil's own view, which Abseil's own hash and equality take: a
    // std::string_view would be hashed by std::hash, at twice the cost.
    absl::flat_hash_set<absl::string_view> different;
    std::vector<std::uint32_t> edges;
    std::int64_t left = -1;  // the words still to look at, once the count is read
    // Stretches of up to 64 KiB that end after white space, so that no word
    // is cut; a word longer than that makes a stretch of its own.
    constexpr std::size_t stretch = std::size_t{1} << 16;
    for (std::size_t from = 0; from < in.size && left != 0;) {
        std::size_t to = std::min(in.size, from + stretch);
        if (to < in.size) {
            std::size_t cut = to;
            while (cut > from && !is_space(buf[cut - 1]))
                --cut;
            to = cut > from ? cut
                            : static_cast<std::size_t>(
                                  io::detail::find_space_64(buf + to, buf + in.size) - buf);
        }
        const char* base = buf + from;
        edges.resize(io::detail::edge_room(to - from));
        std::uint32_t* end = find_edges(base, 0, to - from, edges.data());
        // A word that runs to the end of the stretch may be left open (when
        // the stretch is a whole number of 64-byte blocks): it ends there.
        if ((end - edges.data()) % 2)
            *end++ = static_cast<std::uint32_t>(to - from);
        for (const std::uint32_t* e = edges.data(); e < end && left != 0; e += 2) {
            absl::string_view word(base + e[0], e[1] - e[0]);
            if (left < 0) {
                std::int64_t n = 0;
                std::from_chars(word.data(), word.data() + word.size(), n);
                left = std::max<std::int64_t>(n, 0);
                continue;
            }
            different.insert(word);
            --left;
        }
        from = to;
    }
    io::write_result(different.size());
    return 0;
}
