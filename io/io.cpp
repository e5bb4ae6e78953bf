#include "io.h"

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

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
    std::uint64_t y = x ^ (ones * ' ');           // zero where x is ' '
    std::uint64_t is_blank = ~(((y & low7) + low7) | y) & high;
    std::uint64_t t = x & low7;                   // \t..\r is 9..13
    std::uint64_t is_ctrl = (ones * (127 + 14) - t) & (t + ones * (127 - 8)) & ~x & high;
    return is_blank | is_ctrl;
}

// The first white-space byte in [p, e), or e. This is the hot loop of
// reading: eight bytes at a time, then the tail one by one.
const char* find_space(const char* p, const char* e)
{
    static_assert(std::endian::native == std::endian::little ||
                  std::endian::native == std::endian::big);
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

}  // namespace

std::ptrdiff_t memory_source::fill(char* to, std::size_t cap)
{
    std::size_t n = std::min({cap, chunk_, rest_.size()});
    std::memcpy(to, rest_.data(), n);
    rest_.remove_prefix(n);
    return static_cast<std::ptrdiff_t>(n);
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

reader::reader(source& from, std::size_t block)
    : from_(from), buf_(new char[std::max<std::size_t>(block, 1)]),
      cap_(std::max<std::size_t>(block, 1))
{
}

bool reader::fail(io::fault why)
{
    state_ = io::state::failed;
    if (fault_ == io::fault::none)
        fault_ = why;
    return false;
}

// Keeps the bytes from `keep` on, moved to the front of the buffer, and adds
// what the source has next, growing the buffer when the kept bytes fill it.
// False at the end of the input, and when failed (state() says which).
bool reader::refill(std::size_t keep)
{
    if (eof_)
        return false;
    std::memmove(buf_.get(), buf_.get() + keep, end_ - keep);
    pos_ -= keep;
    end_ -= keep;
    if (end_ == cap_) {
        char* bigger = cap_ <= SIZE_MAX / 2 ? new (std::nothrow) char[2 * cap_] : nullptr;
        if (!bigger)
            return fail(io::fault::no_memory);
        std::memcpy(bigger, buf_.get(), end_);
        buf_.reset(bigger);
        cap_ *= 2;
    }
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

// Moves to the next byte that is not white space; false when there is none.
bool reader::skip_space()
{
    for (;;) {
        for (; pos_ < end_; ++pos_)
            if (!is_space(buf_[pos_]))
                return true;
        if (!refill(pos_))
            return fail(io::fault::none);
    }
}

bool reader::count(std::int32_t& n)
{
    if (state_ != io::state::good || !skip_space())
        return fail(io::fault::none);
    bool negative = buf_[pos_] == '-';
    if (negative || buf_[pos_] == '+')
        ++pos_;
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    std::uint64_t v = 0;
    bool digits = false;
    bool ended = false;
    for (;;) {
        if (pos_ == end_ && !refill(pos_)) {
            if (state_ == io::state::failed)
                return false;
            ended = true;
            break;
        }
        unsigned d = static_cast<unsigned char>(buf_[pos_]) - unsigned{'0'};
        if (d > 9)
            break;
        v = v * 10 + d;
        if (v > limit)
            return fail(io::fault::none);
        digits = true;
        ++pos_;
    }
    if (!digits)
        return fail(io::fault::none);
    n = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(v)
                                           : static_cast<std::int64_t>(v));
    if (ended)
        state_ = io::state::at_end;
    return true;
}

bool reader::word(std::string& word)
{
    if (state_ != io::state::good || !skip_space())
        return fail(io::fault::none);
    std::size_t start = pos_;
    std::size_t stop = pos_ + 1;  // the first byte is a word byte
    bool ended = false;
    for (;;) {
        stop = static_cast<std::size_t>(find_space(buf_.get() + stop, buf_.get() + end_) -
                                        buf_.get());
        if (stop < end_)
            break;
        // The word runs on past the buffered bytes: keep it and read more.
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
    try {
        word.assign(buf_.get() + start, stop - start);
    } catch (const std::bad_alloc&) {
        return fail(io::fault::no_memory);
    }
    pos_ = stop;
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

reader& standard_input()
{
    static fd_source from(0);
    static reader in(from);
    return in;
}

// After a failed read: the end of the input is for the caller to handle;
// anything else ends the program.
bool check(const reader& in)
{
    switch (in.fault()) {
    case io::fault::none:
        return false;
    case io::fault::no_memory:
        die("out of memory");
    case io::fault::unreadable:
        die("cannot read standard input", std::strerror(in.error()));
    }
    return false;
}

}  // namespace

bool read_count(std::int32_t& n)
{
    reader& in = standard_input();
    return in.count(n) || check(in);
}

bool read_word(std::string& word)
{
    reader& in = standard_input();
    return in.word(word) || check(in);
}

void write_result(std::size_t r)
{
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
    die(what);
}

}  // namespace io
