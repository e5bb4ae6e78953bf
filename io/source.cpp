// Memory and file descriptors as sources of bytes.
#include "source.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace io {

std::ptrdiff_t memory_source::fill(char* to, std::size_t cap)
{
    std::size_t n = std::min({cap, chunk_, all_.size() - at_});
    std::memcpy(to, all_.data() + at_, n);
    at_ += n;
    return static_cast<std::ptrdiff_t>(n);
}

bool memory_source::give_back(std::uint64_t n)
{
    at_ -= static_cast<std::size_t>(std::min<std::uint64_t>(n, at_));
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

// Offsets past 4 GiB, on 32-bit machines too (_FILE_OFFSET_BITS=64).
static_assert(sizeof(off_t) >= sizeof(std::uint64_t));

bool fd_source::give_back(std::uint64_t n)
{
    // No file holds more than the largest offset before its own.
    if (n > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return false;
    // A pipe or a terminal says ESPIPE: what it gave cannot go back.
    int saved = errno;
    bool back = ::lseek(fd_, -static_cast<off_t>(n), SEEK_CUR) >= 0;
    errno = saved;
    return back;
}

}  // namespace io
