// io/ against a system scripted by the test: its calls to writev, poll,
// mmap and munmap are wrapped at link time (ld's --wrap), so that standard
// output can take one byte a call, say that it would block, or have its
// wait fail, and so that every mapping of a long word's pieces is counted.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "io.h"
#include "pieces.h"

const char io::program[] = "system_test";

namespace {

// What standard output does while `on` is set; every other descriptor, and
// standard output at other times, is left to the system.
struct scripted_output {
    bool on = false;
    std::size_t per_call = SIZE_MAX;  // bytes taken a call
    bool block_first = false;         // each write is first refused with EAGAIN
    bool full = false;                // every write is refused with EAGAIN
    int wait_error = 0;               // a wait fails with this errno; 0: it succeeds
    bool interrupt_first_wait = false;
    bool interrupt_first_write = false;  // the first write fails with EINTR
    int writes = 0;
    std::string taken;  // the bytes it took
    bool refused = false;
    int waits = 0;
};

scripted_output out;

// The mappings made and unmapped while `on` is set.
struct mapping_ledger {
    bool on = false;
    std::map<const void*, std::size_t> live;  // each one's length
    int made = 0;
    int wrong_unmaps = 0;  // of what is not mapped, or not whole
};

mapping_ledger maps;

void* noted(void* m, std::size_t n)
{
    if (maps.on && m != MAP_FAILED) {
        maps.live[m] = n;
        ++maps.made;
    }
    return m;
}

}  // namespace

// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming): ld's names
extern "C" {
ssize_t __real_writev(int fd, const iovec* v, int count);
int __real_poll(pollfd* fds, nfds_t n, int timeout);
// Declared here with the system's own offset types: with 64-bit file
// offsets on a 32-bit machine, <sys/mman.h> names mmap64 as mmap.
void* __real_mmap(void* at, std::size_t n, int prot, int flags, int fd, long offset);
void* __real_mmap64(void* at, std::size_t n, int prot, int flags, int fd, std::int64_t offset);
int __real_munmap(void* at, std::size_t n);

ssize_t __wrap_writev(int fd, const iovec* v, int count)
{
    if (fd != 1 || !out.on)
        return __real_writev(fd, v, count);
    if (out.interrupt_first_write && out.writes++ == 0) {
        errno = EINTR;
        return -1;
    }
    if (out.full || (out.block_first && !out.refused)) {
        out.refused = true;
        errno = EAGAIN;
        return -1;
    }
    out.refused = false;
    std::size_t left = out.per_call;
    for (int i = 0; i < count && left > 0; ++i) {
        std::size_t n = std::min(left, v[i].iov_len);
        out.taken.append(static_cast<const char*>(v[i].iov_base), n);
        left -= n;
    }
    return static_cast<ssize_t>(out.per_call - left);
}

int __wrap_poll(pollfd* fds, nfds_t n, int timeout)
{
    if (n != 1 || fds->fd != 1 || !out.on)
        return __real_poll(fds, n, timeout);
    if (out.interrupt_first_wait && out.waits++ == 0) {
        errno = EINTR;
        return -1;
    }
    if (out.wait_error) {
        errno = out.wait_error;
        return -1;
    }
    fds->revents = POLLOUT;
    return 1;
}

void* __wrap_mmap(void* at, std::size_t n, int prot, int flags, int fd, long offset)
{
    return noted(__real_mmap(at, n, prot, flags, fd, offset), n);
}

void* __wrap_mmap64(void* at, std::size_t n, int prot, int flags, int fd, std::int64_t offset)
{
    return noted(__real_mmap64(at, n, prot, flags, fd, offset), n);
}

int __wrap_munmap(void* at, std::size_t n)
{
    if (maps.on) {
        auto m = maps.live.find(at);
        if (m == maps.live.end() || m->second != n)
            ++maps.wrong_unmaps;
        else
            maps.live.erase(m);
    }
    return __real_munmap(at, n);
}
}
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)

namespace {

// Scripts standard output for as long as it lives.
class WriteResult : public testing::Test {
protected:
    void SetUp() override
    {
        out = {};
        out.on = true;
    }
    void TearDown() override { out = {}; }
};

struct output_case {
    const char* name;
    std::size_t per_call;
    bool block_first;
    bool interrupt_first_wait;
    bool interrupt_first_write;
};

const output_case output_cases[] = {
    {"all at once", SIZE_MAX, false, false, false},
    {"one byte a call", 1, false, false, false},
    {"two bytes a call, each after a wait", 2, true, false, false},
    {"one byte a call, the first wait interrupted", 1, true, true, false},
    {"all at once, the first write interrupted", SIZE_MAX, false, false, true},
};

TEST_F(WriteResult, WritesEveryDigitOnceHoweverTheOutputTakesThem)
{
    const std::size_t results[] = {0, 7, 10, static_cast<std::size_t>(9876543210u), SIZE_MAX};
    for (const output_case& c : output_cases)
        for (std::size_t r : results) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << r);
            SetUp();
            out.per_call = c.per_call;
            out.block_first = c.block_first;
            out.interrupt_first_wait = c.interrupt_first_wait;
            out.interrupt_first_write = c.interrupt_first_write;
            io::write_result(r);
            EXPECT_EQ(out.taken, std::to_string(r) + "\n");
        }
}

TEST_F(WriteResult, AFailedWaitIsAWriteError)
{
    out.full = true;
    out.wait_error = ENOMEM;
    // A loop that ignored the failed wait would never end: the alarm stops it.
    EXPECT_EXIT(
        {
            ::alarm(10);
            io::write_result(42);
        },
        testing::ExitedWithCode(1), "^system_test: write error: Cannot allocate memory\n$");
}

}  // namespace

namespace {

// A long word's pieces, whether made into the word or dropped: each mapping
// is unmapped once and whole.
TEST(Pieces, EachIsUnmappedExactlyOnce)
{
    for (bool taken : {true, false}) {
        SCOPED_TRACE(taken ? "made into the word" : "dropped");
        maps = {};
        maps.on = true;
        std::string want;
        std::string word;
        {
            io::detail::pieces bytes(1);
            for (int i = 0; i < 300; ++i) {
                std::string part(1000, static_cast<char>('a' + i % 26));
                EXPECT_TRUE(bytes.append(part.data(), part.size()));
                want += part;
            }
            if (taken) {
                EXPECT_TRUE(bytes.into(word));
            }
        }
        maps.on = false;
        EXPECT_EQ(word, taken ? want : "");
        EXPECT_GT(maps.made, 2) << "in several pieces";
        EXPECT_TRUE(maps.live.empty()) << maps.live.size() << " never unmapped";
        EXPECT_EQ(maps.wrong_unmaps, 0);
    }
}

}  // namespace
