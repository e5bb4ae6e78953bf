// tally-set: count the different words of the input by inserting every word
// into an ordered set.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory_resource>
#include <set>
#include <string>
#include <string_view>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include "io.h"

const char io::program[] = "tally-set";

namespace {

// The T at p, read so that its order as a number is that of its bytes in
// memory, each taken as unsigned: the first byte most significant.
template <class T>
inline std::uint64_t load_ordered(const char* p) noexcept
{
    T x;
    std::memcpy(&x, p, sizeof x);
    if constexpr (std::endian::native == std::endian::big || sizeof x == 1) {
        return x;
    } else {
#if defined(__GNUC__)
        if constexpr (sizeof x == 8)
            return __builtin_bswap64(x);
        if constexpr (sizeof x == 4)
            return __builtin_bswap32(x);
        return __builtin_bswap16(x);
#else
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < sizeof x; ++i, x >>= 8)
            v = v << 8 | (x & 0xff);
        return v;
#endif
    }
}

// The k bytes at p, 1 <= k <= 7, placed at the top of the number, the rest
// zero. Two loads that overlap cover them: the bytes they share are the same
// in both, so or-ing them is safe.
inline std::uint64_t load_tail(const char* p, std::size_t k) noexcept
{
    if (k >= 4)
        return load_ordered<std::uint32_t>(p) << 32 |
               (load_ordered<std::uint32_t>(p + k - 4) << (64 - 8 * k));
    if (k >= 2)
        return load_ordered<std::uint16_t>(p) << 48 |
               (load_ordered<std::uint16_t>(p + k - 2) << (64 - 8 * k));
    return load_ordered<std::uint8_t>(p) << 56;
}

// Byte order, each byte unsigned, a proper prefix first. The tree walk makes
// one comparison a level, so it is kept inline and cheap: eight bytes at a
// time as numbers, the short rest in two loads, and no call to memcmp.
// Transparent, so that a word is looked up as it is, without a copy.
struct word_order {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept
    {
        std::size_t n = std::min(a.size(), b.size());
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t x = load_ordered<std::uint64_t>(a.data() + i);
            std::uint64_t y = load_ordered<std::uint64_t>(b.data() + i);
            if (x != y)
                return x < y;
        }
        if (i < n) {
            std::uint64_t x = load_tail(a.data() + i, n - i);
            std::uint64_t y = load_tail(b.data() + i, n - i);
            if (x != y)
                return x < y;
        }
        return a.size() < b.size();
    }
};

// The set's nodes, one after another in blocks taken from the C library
// and released all together at the end: nothing is freed before then
// anyway. A node is 64 bytes here (its links and the string); from a start
// aligned to a cache line, each fills one line instead of straddling two,
// and the walk touches half the lines. The first block is small, for short
// inputs; the others are 2 MiB each, aligned to huge pages and asked to be
// laid on them where the system has them, so that a large tree costs a miss
// in the page tables far more seldom than one for every level of the walk,
// and at most one block is ever partly used.
class node_store final : public std::pmr::memory_resource {
public:
    node_store() = default;
    node_store(const node_store&) = delete;
    node_store& operator=(const node_store&) = delete;
    ~node_store() override
    {
        while (last_) {
            void* before = *static_cast<void**>(last_);
            std::free(last_);
            last_ = before;
        }
    }

private:
    static constexpr std::size_t line = 64;
    static constexpr std::size_t first = std::size_t{64} << 10;
    static constexpr std::size_t huge = std::size_t{2} << 20;

    void* do_allocate(std::size_t bytes, std::size_t) override
    {
        bytes = (bytes + line - 1) / line * line;
        if (static_cast<std::size_t>(end_ - next_) < bytes)
            grow(bytes);
        void* p = next_;
        next_ += bytes;
        return p;
    }
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override
    {
        return this == &other;
    }

    // A new block with room for `bytes` after its link to the block before.
    // Memory comes from the C library, which says that it ran out by a null
    // pointer: the program then ends here, with no exception to allocate.
    void grow(std::size_t bytes)
    {
        std::size_t align = last_ ? huge : line;
        std::size_t size = std::max(last_ ? huge : first, (bytes + line + huge - 1) / huge * huge);
        void* block = std::aligned_alloc(align, size);
        if (!block)
            io::fail("out of memory");
#ifdef MADV_HUGEPAGE
        if (align == huge)
            ::madvise(block, size, MADV_HUGEPAGE);  // only a hint: its failure changes nothing
#endif
        *static_cast<void**>(block) = last_;
        last_ = block;
        next_ = static_cast<char*>(block) + line;
        end_ = static_cast<char*>(block) + size;
    }

    void* last_ = nullptr;  // the newest block; each begins with the one before
    char* next_ = nullptr;
    char* end_ = nullptr;
};

}  // namespace

int main()
try {
    // The nodes come packed from large blocks: fewer cache lines to walk
    // than one allocation each.
    node_store nodes;
    std::pmr::set<std::string, word_order> S(&nodes);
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
} catch (const std::bad_alloc&) {
    io::fail("out of memory");
}
