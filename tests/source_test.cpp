// The sources a reader takes its bytes from: memory, and file descriptors
// of each kind that standard input can be.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "source.h"
#include "temp_dir.h"

namespace {

TEST(MemorySource, HandsOutAtMostAChunkAndTakesBytesBack)
{
    io::memory_source from("abcdefg", 3);
    char to[8] = {};
    EXPECT_EQ(from.fill(to, 8), 3);
    EXPECT_EQ(from.fill(to, 2), 2);
    EXPECT_EQ(from.rest(), "fg");
    EXPECT_TRUE(from.give_back(4));
    EXPECT_EQ(from.rest(), "bcdefg");
    EXPECT_TRUE(from.give_back(100));  // never before the start
    EXPECT_EQ(from.rest(), "abcdefg");
    EXPECT_EQ(from.fill(to, 8) + from.fill(to, 8) + from.fill(to, 8), 7);
    EXPECT_EQ(from.fill(to, 8), 0);
}

// A file and a pipe with the same bytes in them.
class FdSource : public testing::Test {
protected:
    void SetUp() override
    {
        std::string path = tally_test::temp_dir() + "/tally-source-XXXXXX";
        file_ = ::mkstemp(path.data());
        ASSERT_GE(file_, 0);
        ::unlink(path.c_str());
        ASSERT_EQ(::write(file_, bytes, sizeof bytes - 1), ssize_t{sizeof bytes - 1});
        ::lseek(file_, 0, SEEK_SET);
        ASSERT_EQ(::pipe(pipe_), 0);
    }
    void TearDown() override
    {
        for (int fd : {file_, pipe_[0], pipe_[1]})
            if (fd >= 0)
                ::close(fd);
    }
    // A new pipe, its reading end non-blocking or not.
    void new_pipe(bool nonblocking)
    {
        for (int& fd : pipe_)
            if (fd >= 0)
                ::close(std::exchange(fd, -1));
        ASSERT_EQ(::pipe(pipe_), 0);
        if (nonblocking)
            ::fcntl(pipe_[0], F_SETFL, ::fcntl(pipe_[0], F_GETFL) | O_NONBLOCK);
    }
    static constexpr char bytes[] = "2 a b\nrest";
    int file_ = -1;
    int pipe_[2] = {-1, -1};
};

TEST_F(FdSource, GivesBackOnAFileByMovingItsOffset)
{
    io::fd_source from(file_);
    char to[16];
    ASSERT_EQ(from.fill(to, sizeof to), ssize_t{sizeof bytes - 1});
    EXPECT_TRUE(from.give_back(4));
    EXPECT_EQ(::lseek(file_, 0, SEEK_CUR), off_t{sizeof bytes - 1 - 4});
    // and the rest, down to the start of the file
    EXPECT_TRUE(from.give_back(sizeof bytes - 1 - 4));
    EXPECT_EQ(::lseek(file_, 0, SEEK_CUR), 0);
}

// More than 2 and 4 GiB at once, as after gigabytes of white space and a
// word that memory ran out in, on 32-bit machines too: from an offset past
// the end, where the file takes no room.
TEST_F(FdSource, GivesBackMoreThanTwoAndFourGigabytes)
{
    for (const off_t far : {off_t{5} << 29, off_t{9} << 29}) {  // 2.5 and 4.5 GiB
        ASSERT_EQ(::lseek(file_, far, SEEK_SET), far);
        io::fd_source from(file_);
        EXPECT_TRUE(from.give_back(static_cast<std::uint64_t>(far) - 4)) << far;
        EXPECT_EQ(::lseek(file_, 0, SEEK_CUR), off_t{4}) << far;
    }
}

TEST_F(FdSource, CannotGiveBackOnAPipeAndKeepsErrno)
{
    io::fd_source from(pipe_[0]);
    ASSERT_EQ(::write(pipe_[1], bytes, 3), 3);
    char to[16];
    ASSERT_EQ(from.fill(to, sizeof to), 3);
    errno = EINTR;
    EXPECT_FALSE(from.give_back(2));
    EXPECT_EQ(errno, EINTR);
}

// A pipe that the reading end blocks on, and one that it waits on with poll.
struct pipe_case {
    const char* name;
    bool nonblocking;
};

const pipe_case pipe_cases[] = {{"blocking", false}, {"non-blocking", true}};

// Whether thread `tid` of this process sleeps, as in a read or a wait.
bool asleep(pid_t tid)
{
    std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(f, line);
    std::size_t name_end = line.rfind(')');  // the name may hold anything
    return name_end != std::string::npos && line.compare(name_end, 3, ") S") == 0;
}

// Waits up to 10 s for `ready`, then for thread `tid` to sleep; false if
// it never does.
bool until_asleep(const std::atomic<bool>& ready, pid_t tid)
{
    for (int i = 0; i < 10000; ++i) {
        if (ready && asleep(tid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::atomic<int> signals{0};

TEST_F(FdSource, RetriesAReadOrAWaitThatASignalInterrupts)
{
    // A handler without SA_RESTART: a blocked read or a wait that it
    // interrupts fails with EINTR, and the source must read again.
    struct sigaction on {};
    struct sigaction before {};
    on.sa_handler = [](int) { ++signals; };
    sigemptyset(&on.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &on, &before), 0);
    for (const pipe_case& c : pipe_cases) {
        SCOPED_TRACE(c.name);
        new_pipe(c.nonblocking);
        signals = 0;
        std::atomic<bool> reading{false};
        std::atomic<bool> waited{true};
        std::thread later([&, self = ::pthread_self(), tid = ::gettid(), w = pipe_[1]] {
            // One signal once the read waits; the bytes once it waits again.
            waited = until_asleep(reading, tid);
            ::pthread_kill(self, SIGUSR1);
            while (signals == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            waited = waited && until_asleep(reading, tid);
            [[maybe_unused]] ssize_t put = ::write(w, "xyz", 3);
        });
        io::fd_source from(pipe_[0]);
        char to[16];
        reading = true;
        EXPECT_EQ(from.fill(to, sizeof to), 3);
        later.join();
        EXPECT_TRUE(waited) << "the read never waited";
        EXPECT_EQ(signals, 1);
    }
    ::sigaction(SIGUSR1, &before, nullptr);
}

// A second's wait for input takes next to no time of the waiting thread's;
// then the bytes come, and the end of the input after them.
TEST_F(FdSource, WaitsForInputWithoutSpinning)
{
    for (const pipe_case& c : pipe_cases) {
        SCOPED_TRACE(c.name);
        new_pipe(c.nonblocking);
        std::thread later([w = pipe_[1]] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            [[maybe_unused]] ssize_t put = ::write(w, "xyz", 3);
        });
        io::fd_source from(pipe_[0]);
        char to[16];
        timespec before{};
        timespec after{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
        EXPECT_EQ(from.fill(to, sizeof to), 3);
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
        later.join();
        double spent = static_cast<double>(after.tv_sec - before.tv_sec) +
                       static_cast<double>(after.tv_nsec - before.tv_nsec) * 1e-9;
        EXPECT_LT(spent, 0.1) << "seconds of CPU time in a wait of one second";
        ::close(std::exchange(pipe_[1], -1));
        EXPECT_EQ(from.fill(to, sizeof to), 0);
    }
}

TEST_F(FdSource, ReportsAnUnreadableDescriptor)
{
    int fd = ::open(tally_test::temp_dir().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    io::fd_source from(fd);
    char to[16];
    EXPECT_EQ(from.fill(to, sizeof to), -1);
    EXPECT_EQ(errno, EISDIR);
    ::close(fd);
}

}  // namespace
