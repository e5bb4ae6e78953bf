// The sources a reader takes its bytes from: memory, and file descriptors
// of each kind that standard input can be.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <string>
#include <thread>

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

TEST_F(FdSource, WaitsOnANonBlockingPipeInsteadOfFailing)
{
    ::fcntl(pipe_[0], F_SETFL, ::fcntl(pipe_[0], F_GETFL) | O_NONBLOCK);
    std::thread later([w = pipe_[1]] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        [[maybe_unused]] ssize_t put = ::write(w, "xyz", 3);
    });
    io::fd_source from(pipe_[0]);
    char to[16];
    EXPECT_EQ(from.fill(to, sizeof to), 3);
    later.join();
    ::close(pipe_[1]);
    pipe_[1] = -1;
    EXPECT_EQ(from.fill(to, sizeof to), 0);
}

std::atomic<int> signals{0};

TEST_F(FdSource, RetriesAReadThatASignalInterrupts)
{
    // A handler without SA_RESTART: a blocked read it interrupts fails with
    // EINTR, and the source must read again.
    struct sigaction on {};
    struct sigaction before {};
    on.sa_handler = [](int) { ++signals; };
    sigemptyset(&on.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &on, &before), 0);
    signals = 0;
    std::thread later([reading = ::pthread_self(), w = pipe_[1]] {
        // Signals until one has come, then one more while the read waits.
        while (signals == 0) {
            ::pthread_kill(reading, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::pthread_kill(reading, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        [[maybe_unused]] ssize_t put = ::write(w, "xyz", 3);
    });
    io::fd_source from(pipe_[0]);
    char to[16];
    EXPECT_EQ(from.fill(to, sizeof to), 3);
    later.join();
    ::sigaction(SIGUSR1, &before, nullptr);
    EXPECT_GE(signals, 2);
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
