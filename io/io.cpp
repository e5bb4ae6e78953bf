// What the programs call: the reads of standard input, the one write of
// the result, and the one-line message that ends a run that fails.
#include "io.h"

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace io {

namespace {

// Writes the whole of v[0..count), however many calls it takes: a pipe or a
// terminal may take part of it, and a non-blocking descriptor is waited on.
// False, with errno set (0 when the descriptor took nothing and said no
// more), when it takes no more. A write past the file size limit (ulimit -f)
// fails with EFBIG, a write error like any other, where SIGXFSZ would end
// the program unheard.
bool put_all(int fd, iovec* v, int count)
{
    std::signal(SIGXFSZ, SIG_IGN);
    while (count > 0) {
        ssize_t put = ::writev(fd, v, count);
        if (put < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A wait that fails is a write error like any other.
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, -1) < 0 && errno != EINTR)
                    return false;
            } else if (errno != EINTR) {
                return false;
            }
            continue;
        }
        if (put == 0) {
            errno = 0;
            return false;
        }
        auto done = static_cast<std::size_t>(put);
        for (; count > 0 && done >= v->iov_len; ++v, --count)
            done -= v->iov_len;
        if (count > 0) {
            v->iov_base = static_cast<char*>(v->iov_base) + done;
            v->iov_len -= done;
        }
    }
    return true;
}

[[noreturn]] void die(std::string_view what, std::string_view why = {})
{
    std::string_view parts[] = {program, ": ", what, why.empty() ? "" : ": ", why, "\n"};
    iovec v[std::size(parts)];
    for (std::size_t i = 0; i < std::size(parts); ++i)
        v[i] = {const_cast<char*>(parts[i].data()), parts[i].size()};
    // Nothing more can be reported if this fails.
    put_all(2, v, static_cast<int>(std::size(v)));
    std::exit(1);
}

}  // namespace

void detail::die_on_fault(reader& in)
{
    if (in.fault() == io::fault::none)
        return;
    in.give_back();
    if (in.fault() == io::fault::no_memory)
        die("out of memory");
    die("cannot read standard input", std::strerror(in.error()));
}

bool read_count(std::int32_t& n)
{
    reader& in = detail::standard_input;
    if (in.count(n))
        return true;
    detail::die_on_fault(in);
    return false;
}

void write_result(std::size_t r)
{
    detail::standard_input.give_back();
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    *--p = '\n';
    do
        *--p = static_cast<char>('0' + r % 10);
    while (r /= 10);
    iovec v{p, static_cast<std::size_t>(end - p)};
    if (!put_all(1, &v, 1))
        die("write error", errno ? std::strerror(errno) : "nothing was written");
}

void fail(std::string_view what)
{
    detail::standard_input.give_back();
    die(what);
}

}  // namespace io
