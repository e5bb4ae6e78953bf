// hash_set: the strongest plain counter of different words that the
// benchmark knows of, written for this job. A regular file on standard
// input is mapped whole, a pipe read into a buffer that grows; the words,
// found 64 bytes a step (AVX2 where the machine has it), are views into
// the input, kept in an open-addressing hash set (Abseil's flat_hash_set)
// with a hash made for short words: one multiply-and-fold over 8-byte loads.
//
// It answers as tally-set does: the count read as the programs read it,
// words from right after its digits, no more than it asks for, and on an
// input that holds fewer, the missing word counted once, as the empty word.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_set.h>

#include "bytes.h"
#include "io.h"
#include "list.h"
#include "space.h"

const char io::program[] = "hash_set";

namespace {

using kernels::is_space;
using lib::load;

// Readable bytes past the input's end: a step's 64-byte load, and the
// 8-byte loads that hash and compare a word.
constexpr std::size_t pad = 64;

[[noreturn]] void cannot_read()
{
    io::fail(std::string("cannot read standard input: ") + std::strerror(errno));
}

// Standard input, whole, with `pad` readable bytes past its end.
class whole_input {
public:
    whole_input()
    {
        struct stat st {};
        if (fstat(0, &st) != 0)
            cannot_read();
        if (S_ISREG(st.st_mode) && map(st))
            return;
        read_all(S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : 0);
    }
    whole_input(const whole_input&) = delete;
    whole_input& operator=(const whole_input&) = delete;
    ~whole_input()
    {
        if (mapped_)
            munmap(mapped_, mapped_size_);
        std::free(read_);
    }

    const char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    // The file from its offset on, mapped over anonymous room that gives
    // the pad past its end (a file's last page ends the mapping where its
    // size is a whole number of pages). False where it cannot be: the
    // caller reads it instead.
    bool map(const struct stat& st)
    {
        off_t at = lseek(0, 0, SEEK_CUR);
        if (at < 0 || st.st_size <= at)
            return false;
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const auto skip = static_cast<std::size_t>(at) % page;
        const auto bytes = static_cast<std::size_t>(st.st_size - at);
        const std::size_t room = (skip + bytes + pad + page - 1) / page * page;
        void* all = mmap(nullptr, room, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (all == MAP_FAILED)
            return false;
        if (mmap(all, skip + bytes, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, 0,
                 at - static_cast<off_t>(skip)) == MAP_FAILED) {
            munmap(all, room);
            return false;
        }
        mapped_ = all;
        mapped_size_ = room;
        data_ = static_cast<const char*>(all) + skip;
        size_ = bytes;
        return true;
    }

    // Reads until the input ends, into room that doubles; a pipe is asked
    // for a larger buffer first, so that each read takes more at once.
    void read_all(std::size_t hint)
    {
        fcntl(0, F_SETPIPE_SZ, 1 << 20);  // only a hint: a failure costs nothing
        std::size_t cap = std::max(hint, std::size_t{1} << 20);
        read_ = static_cast<char*>(std::malloc(cap + pad));
        for (;;) {
            if (!read_)
                io::fail("out of memory");
            if (size_ == cap) {
                cap *= 2;
                char* more = static_cast<char*>(std::realloc(read_, cap + pad));
                if (!more)
                    io::fail("out of memory");
                read_ = more;
            }
            ssize_t got = ::read(0, read_ + size_, cap - size_);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                cannot_read();
            if (got == 0)
                break;
            size_ += static_cast<std::size_t>(got);
        }
        std::memset(read_ + size_, ' ', pad);
        data_ = read_;
    }

    const char* data_ = nullptr;
    std::size_t size_ = 0;
    void* mapped_ = nullptr;
    std::size_t mapped_size_ = 0;
    char* read_ = nullptr;
};

// The count as the programs read it: white space, an optional sign, decimal
// digits within int32. Returns where the words begin, right after the
// digits; `n` is left 0 where there is no such count.
std::size_t read_count(const char* p, std::size_t size, std::int64_t& n)
{
    std::size_t i = 0;
    while (i < size && is_space(p[i]))
        ++i;
    const bool negative = i < size && p[i] == '-';
    if (i < size && (p[i] == '-' || p[i] == '+'))
        ++i;
    const std::size_t digits = i;
    std::int64_t v = 0;
    for (; i < size && p[i] >= '0' && p[i] <= '9'; ++i)
        v = std::min<std::int64_t>(v * 10 + (p[i] - '0'), std::int64_t{1} << 32);
    if (i > digits && v <= (negative ? 2147483648 : 2147483647))
        n = negative ? -v : v;
    return i;
}

// The low `n` bytes of x, n from 1 to 8 (bytes in memory order on a
// little-endian machine; on a big-endian one the hash and the equality below
// take other bytes, but the same ones for both words).
std::uint64_t low_bytes(std::uint64_t x, std::size_t n)
{
    if constexpr (std::endian::native == std::endian::big)
        x = lib::byte_swap(x);
    return x & ((std::uint64_t{2} << (8 * n - 1)) - 1);
}

// The high and low halves of a 128-bit product, folded into one.
std::uint64_t fold(std::uint64_t a, std::uint64_t b)
{
    __extension__ using wide = unsigned __int128;
    const wide r = static_cast<wide>(a) * b;
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

// A word's hash: its length and its bytes, 8 or 16 of them a fold. Every
// word is a view into the input, so loads past its end stay within the pad.
struct word_hash {
    std::size_t operator()(std::string_view w) const
    {
        constexpr std::uint64_t k0 = 0x9e3779b97f4a7c15;
        constexpr std::uint64_t k1 = 0xd6e8feb86659fd93;
        constexpr std::uint64_t k2 = 0xa0761d6478bd642f;
        const char* p = w.data();
        std::size_t n = w.size();
        const std::uint64_t seed = n * k0;
        if (n <= 8)
            return fold(low_bytes(load<std::uint64_t>(p), n) ^ k1, seed ^ k2);
        if (n <= 16)
            return fold(load<std::uint64_t>(p) ^ k1, load<std::uint64_t>(p + n - 8) ^ seed ^ k2);
        std::uint64_t h = seed;
        for (; n > 16; p += 16, n -= 16)
            h = fold(load<std::uint64_t>(p) ^ k1, load<std::uint64_t>(p + 8) ^ h ^ k2);
        return fold(load<std::uint64_t>(p + n - 16) ^ k1, load<std::uint64_t>(p + n - 8) ^ h ^ k2);
    }
};

// Two words' equality, by 8-byte loads up to 16 bytes.
struct word_eq {
    bool operator()(std::string_view a, std::string_view b) const
    {
        const std::size_t n = a.size();
        if (n != b.size())
            return false;
        if (n <= 8)
            return low_bytes(load<std::uint64_t>(a.data()) ^ load<std::uint64_t>(b.data()), n) == 0;
        if (n <= 16)
            return load<std::uint64_t>(a.data()) == load<std::uint64_t>(b.data()) &&
                   load<std::uint64_t>(a.data() + n - 8) == load<std::uint64_t>(b.data() + n - 8);
        return std::memcmp(a.data(), b.data(), n) == 0;
    }
};

using word_set = absl::flat_hash_set<std::string_view, word_hash, word_eq>;

// Puts the words of [from, size) into `set`, at most `left` of them, each
// found 64 bytes a step by `mask`, which sets a bit for each white-space
// byte; returns how many it took. The byte before `from` counts as white
// space; bytes past `size` are taken to be white space.
template <std::uint64_t (*mask)(const char*)>
[[gnu::always_inline]] inline std::int64_t words(const char* buf, std::size_t from,
                                                 std::size_t size, std::int64_t left, word_set& set)
{
    const std::int64_t asked = left;
    std::uint64_t before = 1;  // whether the byte before this step's first is white space
    std::size_t open = 0;      // where a word begins that the last step left open
    bool is_open = false;
    for (std::size_t p = from; p < size; p += 64) {
        std::uint64_t spaces = mask(buf + p);
        if (size - p < 64)
            spaces |= ~std::uint64_t{0} << (size - p);
        const std::uint64_t shifted = spaces << 1 | before;
        before = spaces >> 63;
        std::uint64_t starts = ~spaces & shifted;  // a byte of a word after white space
        std::uint64_t ends = spaces & ~shifted;    // white space after a byte of a word
        if (is_open) {
            if (!ends)
                continue;
            set.insert(std::string_view(buf + open, p + std::countr_zero(ends) - open));
            ends &= ends - 1;
            is_open = false;
            if (--left == 0)
                return asked;
        }
        // Within a step, each start's end is the next end, or it is open.
        while (starts) {
            const std::size_t s = p + std::countr_zero(starts);
            starts &= starts - 1;
            if (!ends) {
                open = s;
                is_open = true;
                break;
            }
            set.insert(std::string_view(buf + s, p + std::countr_zero(ends) - s));
            ends &= ends - 1;
            if (--left == 0)
                return asked;
        }
    }
    if (is_open) {  // the last word runs to the input's end
        set.insert(std::string_view(buf + open, size - open));
        --left;
    }
    return asked - left;
}

std::int64_t words_baseline(const char* buf, std::size_t from, std::size_t size, std::int64_t left,
                            word_set& set)
{
    return words<kernels::space_mask>(buf, from, size, left, set);
}

#if TALLY_KERNELS_AVX2
[[gnu::target("avx2,bmi,popcnt")]] std::int64_t
words_avx2(const char* buf, std::size_t from, std::size_t size, std::int64_t left, word_set& set)
{
    return words<kernels::space_mask_avx2>(buf, from, size, left, set);
}
#endif

}  // namespace

int main()
{
    const whole_input in;
    std::int64_t n = 0;
    const std::size_t from = read_count(in.data(), in.size(), n);
    word_set different;
    std::int64_t found = 0;
    if (n > 0) {
        auto* take = words_baseline;
#if TALLY_KERNELS_AVX2
        if (kernels::supported(*kernels::find("avx2")))
            take = words_avx2;
#endif
        found = take(in.data(), from, in.size(), n, different);
    }
    // Fewer words than the count: the missing one counts as the empty word.
    io::write_result(different.size() + (found < n ? 1 : 0));
    return 0;
}
