#include "io.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__) && !defined(TALLY_PORTABLE)
#include <emmintrin.h>
#endif

namespace io {

namespace {

// The C locale's white space: \t \n \v \f \r and the space.
constexpr bool is_space(char c)
{
    auto b = static_cast<unsigned char>(c);
    return b == ' ' || (b >= '\t' && b <= '\r');
}

// One bit (the high bit of the byte) for each white-space byte of x. Every
// byte is tested on its own, with no carry between bytes, so every flag is
// exact.
constexpr std::uint64_t space_bytes(std::uint64_t x)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t low7 = ones * 0x7f;
    constexpr std::uint64_t high = ones * 0x80;
    std::uint64_t y = x ^ (ones * ' ');  // zero where x is ' '
    std::uint64_t is_blank = ~(((y & low7) + low7) | y) & high;
    std::uint64_t t = x & low7;  // \t..\r is 9..13
    std::uint64_t is_ctrl = (ones * (127 + 14) - t) & (t + ones * (127 - 8)) & ~x & high;
    return is_blank | is_ctrl;
}

#if !defined(__SSE2__) || defined(TALLY_PORTABLE)
constexpr std::uint64_t byte_swap(std::uint64_t x)
{
    std::uint64_t y = 0;
    for (int i = 0; i < 8; ++i, x >>= 8)
        y = y << 8 | (x & 0xff);
    return y;
}
#endif

// One bit for each of the 64 bytes at p, set where the byte is white space;
// bit i stands for p[i].
std::uint64_t space_mask(const char* p)
{
#if defined(__SSE2__) && !defined(TALLY_PORTABLE)
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i below = _mm_set1_epi8(-128 + 5);  // \t..\r, moved to -128..-124
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        // NOLINTNEXTLINE(bugprone-implicit-widening-of-multiplication-result): 16 * i < 64
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        __m128i ctrl = _mm_cmplt_epi8(_mm_add_epi8(x, _mm_set1_epi8(128 - 9)), below);
        __m128i ws = _mm_or_si128(_mm_cmpeq_epi8(x, blank), ctrl);
        mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(ws)))
                << (16 * i);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (int i = 0; i < 8; ++i) {
        std::uint64_t x;
        // NOLINTNEXTLINE(bugprone-implicit-widening-of-multiplication-result): 8 * i < 64
        std::memcpy(&x, p + 8 * i, 8);
        if constexpr (std::endian::native == std::endian::big)
            x = byte_swap(x);
        // Flags at bits 0, 8, ..., 56; the product gathers them into the top byte.
        std::uint64_t flags = space_bytes(x) >> 7;
        mask |= ((flags * 0x0102040810204080) >> 56) << (8 * i);
    }
    return mask;
#endif
}

// The number of bits set in x, with no call: the baseline x86-64 has no
// instruction for it, and std::popcount then calls a library routine.
constexpr int count_bits(std::uint64_t x)
{
    x -= (x >> 1) & 0x5555555555555555;
    x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0f;
    return static_cast<int>((x * 0x0101010101010101) >> 56);
}

// The first white-space byte in [p, e), or e: eight bytes at a time, then
// the tail one by one.
const char* find_space(const char* p, const char* e)
{
    while (e - p >= 8) {
        std::uint64_t x;
        std::memcpy(&x, p, 8);
        if (std::uint64_t m = space_bytes(x)) {
            int bit = std::endian::native == std::endian::little ? std::countr_zero(m)
                                                                 : std::countl_zero(m);
            return p + bit / 8;
        }
        p += 8;
    }
    while (p < e && !is_space(*p))
        ++p;
    return p;
}

// The same, 64 bytes at a time while there are that many: for the bytes of
// long words.
const char* first_space(const char* p, const char* e)
{
    for (; e - p >= 64; p += 64)
        if (std::uint64_t m = space_mask(p))
            return p + std::countr_zero(m);
    return find_space(p, e);
}

// Asks for the whole 2 MiB pages within [p, p + n) to be laid on huge
// pages, where the system has them: a word of a gigabyte then costs a page
// fault for every 2 MiB rather than for every 4 KiB. Only a hint.
void huge_pages_for(void* p, std::size_t n)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    auto from = (reinterpret_cast<std::uintptr_t>(p) + huge - 1) & ~(huge - 1);
    auto to = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(huge - 1);
    if (from < to) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): an address rounded to a page, for madvise
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
#else
    (void)p;
    (void)n;
#endif
}

// The bytes of a word too long for the reader's buffer, kept in pieces
// mapped from the system as the word grows, so that nothing is moved while
// it grows. Each piece is an eighth of what came before it, so at most an
// eighth more than the word is held, and each is given back as soon as it
// has been copied into the word.
class pieces {
public:
    explicit pieces(std::size_t least) : least_(least) {}
    pieces(const pieces&) = delete;
    pieces& operator=(const pieces&) = delete;
    ~pieces()
    {
        for (std::size_t i = 0; i < count_; ++i)
            ::munmap(list_[i].bytes, list_[i].room);
        std::free(list_);
    }

    // Where the next bytes go, and room for how many (at least one); null
    // when memory runs out.
    char* room(std::size_t& n)
    {
        if (count_ == 0 || list_[count_ - 1].size == list_[count_ - 1].room) {
            std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
            std::size_t want = std::max(least_, total_ / 8);
            if (want > SIZE_MAX - page)
                return nullptr;
            want = (want + page - 1) / page * page;
            void* m = ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1,
                             0);
            if (m == MAP_FAILED)
                return nullptr;
            huge_pages_for(m, want);
            auto* more = static_cast<piece*>(std::realloc(list_, (count_ + 1) * sizeof(piece)));
            if (!more) {
                ::munmap(m, want);
                return nullptr;
            }
            list_ = more;
            list_[count_++] = {static_cast<char*>(m), 0, want};
        }
        piece& p = list_[count_ - 1];
        n = p.room - p.size;
        return p.bytes + p.size;
    }

    // `n` bytes were put where room() said.
    void grew(std::size_t n)
    {
        list_[count_ - 1].size += n;
        total_ += n;
    }

    // Adds `n` bytes at the end; false when memory runs out.
    bool append(const char* from, std::size_t n)
    {
        while (n > 0) {
            std::size_t k;
            char* at = room(k);
            if (!at)
                return false;
            k = std::min(k, n);
            std::memcpy(at, from, k);
            grew(k);
            from += k;
            n -= k;
        }
        return true;
    }

    // Makes `word` the whole word, giving each piece back once copied.
    // False when memory runs out; `word` is then as it was.
    bool into(std::string& word)
    {
        std::string whole;
        try {
            whole.reserve(total_);
        } catch (const std::bad_alloc&) {
            return false;
        } catch (const std::length_error&) {
            return false;
        }
        huge_pages_for(whole.data(), total_);
        for (std::size_t i = 0; i < count_; ++i) {
            whole.append(list_[i].bytes, list_[i].size);
            ::munmap(list_[i].bytes, list_[i].room);
        }
        count_ = 0;
        word.swap(whole);
        return true;
    }

private:
    struct piece {
        char* bytes;
        std::size_t size;
        std::size_t room;
    };
    piece* list_ = nullptr;
    std::size_t count_ = 0;
    std::size_t total_ = 0;
    std::size_t least_;
};

}  // namespace

std::ptrdiff_t memory_source::fill(char* to, std::size_t cap)
{
    std::size_t n = std::min({cap, chunk_, all_.size() - at_});
    std::memcpy(to, all_.data() + at_, n);
    at_ += n;
    return static_cast<std::ptrdiff_t>(n);
}

bool memory_source::give_back(std::size_t n)
{
    at_ -= std::min(n, at_);
    return true;
}

std::ptrdiff_t fd_source::fill(char* to, std::size_t cap)
{
    for (;;) {
        ssize_t got = ::read(fd_, to, cap);
        if (got >= 0)
            return got;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, -1) < 0 && errno != EINTR)
                return -1;
        } else if (errno != EINTR) {
            return -1;
        }
    }
}

bool fd_source::give_back(std::size_t n)
{
    // A pipe or a terminal says ESPIPE: what it gave cannot go back.
    int saved = errno;
    bool back = ::lseek(fd_, -static_cast<off_t>(n), SEEK_CUR) >= 0;
    errno = saved;
    return back;
}

// The buffers, taken at the first read rather than with the reader, so that
// the reader of standard input can be set up before the program starts.
bool reader::start()
{
    if (buf_)
        return true;
    buf_.reset(static_cast<char*>(std::calloc(cap_ + slack, 1)));
    bounds_.reset(static_cast<std::uint32_t*>(std::malloc((window + 64) * sizeof(std::uint32_t))));
    if (!buf_ || !bounds_) {
        buf_.reset();
        return fail(io::fault::no_memory);
    }
    return true;
}

bool reader::fail(io::fault why)
{
    state_ = io::state::failed;
    next_ = found_ = nullptr;  // and no word is handed out any more
    if (fault_ == io::fault::none)
        fault_ = why;
    return false;
}

void reader::give_back()
{
    if (end_ > pos_ && from_.give_back(end_ - pos_)) {
        end_ = pos_;
        eof_ = false;
        forget_words(pos_);
    }
}

// Keeps the bytes from `keep` on, moved to the front of the buffer, and adds
// what the source has next; the kept bytes must leave room. False at the
// end of the input, and when failed (state() says which).
bool reader::refill(std::size_t keep)
{
    if (eof_)
        return false;
    std::memmove(buf_.get(), buf_.get() + keep, end_ - keep);
    pos_ -= keep;
    end_ -= keep;
    forget_words(pos_);  // what was found has moved
    std::ptrdiff_t got = from_.fill(buf_.get() + end_, cap_ - end_);
    if (got < 0) {
        error_ = errno;
        return fail(io::fault::unreadable);
    }
    if (got == 0) {
        eof_ = true;
        return false;
    }
    end_ += static_cast<std::size_t>(got);
    return true;
}

// Drops the words found so far; the next are looked for from `at` on, which
// is not inside a word.
void reader::forget_words(std::size_t at)
{
    next_ = found_ = nullptr;
    seen_ = at;
}

// Finds where the words of the next stretch of buffered bytes begin and end,
// from seen_ on, which is not inside a word. A word that reaches the end of
// the stretch may go on past it: it is left for the next stretch, which
// begins with it.
void reader::find_words()
{
    const std::size_t from = seen_;
    const std::size_t to = std::min(from + window, end_);
    std::uint32_t* out = bounds_.get();
    std::uint64_t before = 1;  // the byte before `from` counts as white space
    for (std::size_t p = from; p < to; p += 64) {
        std::uint64_t spaces = space_mask(buf_.get() + p);
        if (to - p < 64)
            spaces |= ~std::uint64_t{0} << (to - p);
        // A bit for every byte that differs from the one before it: the
        // first byte of a word, or the first white space after one.
        std::uint64_t edges = spaces ^ (spaces << 1 | before);
        before = spaces >> 63;
        // Eight at a time, past the last one when need be: fewer branches to
        // mispredict than one for every edge.
        auto at = static_cast<std::uint32_t>(p);
        int n = count_bits(edges);
        for (int i = 0; i < n; i += 8)
            for (int j = 0; j < 8; ++j) {
                out[i + j] = at + static_cast<std::uint32_t>(std::countr_zero(edges));
                edges &= edges - 1;
            }
        out += n;
    }
    std::size_t found = static_cast<std::size_t>(out - bounds_.get());
    seen_ = to;
    if (found % 2) {
        // The last word runs into the end of the stretch.
        seen_ = bounds_.get()[--found];
    } else if (found > 0 && bounds_.get()[found - 1] == to) {
        // The last word ends where the stretch does, maybe only for now.
        found -= 2;
        seen_ = bounds_.get()[found];
    }
    next_ = bounds_.get();
    found_ = next_ + found;
}

// Skips white space for the count; false when the input ends first.
bool reader::skip_space()
{
    for (;;) {
        for (; pos_ < end_; ++pos_)
            if (!is_space(buf_.get()[pos_]))
                return true;
        if (!refill(pos_))
            return fail(io::fault::none);
    }
}

bool reader::count(std::int32_t& n)
{
    if (state_ != io::state::good || !start() || !skip_space())
        return fail(io::fault::none);
    bool negative = buf_.get()[pos_] == '-';
    if (negative || buf_.get()[pos_] == '+')
        ++pos_;
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    std::uint64_t v = 0;
    bool digits = false;
    bool too_big = false;  // the digits are taken all the same, as strtol does
    bool ended = false;
    for (;;) {
        if (pos_ == end_ && !refill(pos_)) {
            if (state_ == io::state::failed)
                return false;
            ended = true;
            break;
        }
        unsigned d = static_cast<unsigned char>(buf_.get()[pos_]) - unsigned{'0'};
        if (d > 9)
            break;
        v = v * 10 + d;
        if (v > limit) {
            too_big = true;
            v = limit;
        }
        digits = true;
        ++pos_;
    }
    if (!digits || too_big)
        return fail(io::fault::none);
    n = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(v)
                                           : static_cast<std::int64_t>(v));
    forget_words(pos_);  // words begin after the number
    if (ended)
        state_ = io::state::at_end;
    return true;
}

// Any other word: one that is long, or not known whole yet: look at more
// bytes, and read more input, until it ends.
bool reader::word_at_edge(std::string& word)
{
    if (state_ != io::state::good || !start())
        return fail(io::fault::none);
    while (next_ == found_) {
        if (seen_ == end_) {
            pos_ = end_;
            if (!refill(pos_))
                return fail(io::fault::none);
            continue;
        }
        std::size_t from = seen_;
        find_words();
        if (next_ == found_ && seen_ == from)
            return word_from(from, word);  // the whole stretch is one word so far
    }
    // A word of the stretch too long for the quick copy.
    std::size_t start = next_[0];
    pos_ = next_[1];
    next_ += 2;
    try {
        word.assign(buf_.get() + start, pos_ - start);
    } catch (const std::bad_alloc&) {
        return fail(io::fault::no_memory);
    }
    return true;
}

// A word that begins at `start` and may go on past the buffered bytes.
bool reader::word_from(std::size_t start, std::string& word)
{
    bool ended = false;
    std::size_t stop = start;
    for (;;) {
        stop = static_cast<std::size_t>(first_space(buf_.get() + stop, buf_.get() + end_) -
                                        buf_.get());
        if (stop < end_)
            break;
        if (start == 0 && end_ == cap_)
            return long_word(word);
        pos_ = stop;
        bool more = refill(start);
        start = pos_ - (stop - start);
        stop = pos_;
        if (!more) {
            if (state_ == io::state::failed)
                return false;
            ended = true;
            break;
        }
    }
    forget_words(stop);
    pos_ = stop;
    try {
        word.assign(buf_.get() + start, stop - start);
    } catch (const std::bad_alloc&) {
        return fail(io::fault::no_memory);
    }
    if (ended) {
        state_ = io::state::at_end;
        next_ = found_ = nullptr;
    }
    return true;
}

// A word that fills the whole buffer: its bytes go to pieces of their own,
// read straight into them, and the bytes after its end back to the buffer.
bool reader::long_word(std::string& word)
{
    pieces bytes(2 * cap_);
    if (!bytes.append(buf_.get(), end_))
        return fail(io::fault::no_memory);
    pos_ = end_ = 0;
    forget_words(0);
    bool ended = false;
    for (;;) {
        std::size_t room;
        char* to = bytes.room(room);
        if (!to)
            return fail(io::fault::no_memory);
        // No more than the buffer holds, so that what follows the word fits.
        std::ptrdiff_t got = from_.fill(to, std::min(room, cap_));
        if (got < 0) {
            error_ = errno;
            return fail(io::fault::unreadable);
        }
        if (got == 0) {
            eof_ = ended = true;
            break;
        }
        const char* e = to + got;
        const char* space = first_space(to, e);
        bytes.grew(static_cast<std::size_t>(space - to));
        if (space < e) {
            end_ = static_cast<std::size_t>(e - space);
            std::memcpy(buf_.get(), space, end_);
            break;
        }
    }
    if (!bytes.into(word))
        return fail(io::fault::no_memory);
    if (ended)
        state_ = io::state::at_end;
    return true;
}

namespace {

[[noreturn]] void die(std::string_view what, std::string_view why = {})
{
    std::string_view parts[] = {program, ": ", what, why.empty() ? "" : ": ", why, "\n"};
    iovec v[std::size(parts)];
    for (std::size_t i = 0; i < std::size(parts); ++i)
        v[i] = {const_cast<char*>(parts[i].data()), parts[i].size()};
    // Nothing more can be reported if this fails.
    [[maybe_unused]] ssize_t ignored = ::writev(2, v, static_cast<int>(std::size(parts)));
    std::exit(1);
}

}  // namespace

bool detail::ended(const reader& in)
{
    switch (in.fault()) {
    case io::fault::none: return false;
    case io::fault::no_memory: die("out of memory");
    case io::fault::unreadable: die("cannot read standard input", std::strerror(in.error()));
    }
    return false;
}

bool read_count(std::int32_t& n)
{
    reader& in = detail::standard_input();
    return in.count(n) || detail::ended(in);
}

void write_result(std::size_t r)
{
    detail::standard_input().give_back();
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    *--p = '\n';
    do
        *--p = static_cast<char>('0' + r % 10);
    while (r /= 10);
    while (p < end) {
        ssize_t put = ::write(1, p, static_cast<std::size_t>(end - p));
        if (put > 0) {
            p += put;
        } else if (put == 0) {
            die("write error", "nothing was written");
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd out{1, POLLOUT, 0};
            ::poll(&out, 1, -1);
        } else if (errno != EINTR) {
            die("write error", std::strerror(errno));
        }
    }
}

void fail(std::string_view what)
{
    detail::standard_input().give_back();
    die(what);
}

}  // namespace io
