/*
 * Starts a program as a child process with its standard streams arranged as a setup asks, feeds it
 * input, and gathers what it wrote and how it ended. Captured output goes to temporary files
 * instead of pipes, so the parent can write a whole input before reading anything without the two
 * sides blocking each other. The argument list and file names are prepared before the fork, and
 * the results are read only once the child has been waited for. Small helpers put an emulator's
 * words in front of a program's path and print bytes for failure messages.
 */
#include "run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "temp_dir.h"

namespace tally_test {

namespace {

std::string temp_file(const std::string& contents)
{
    // mkstemp replaces the X's in place, so afterwards `path` holds the real name.
    std::string path = temp_dir() + "/tally-test-XXXXXX";
    int fd = ::mkstemp(path.data());
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    std::size_t done = 0;
    // A write may take fewer bytes than asked. Empty contents skip the loop and leave an empty
    // file, which is how run() makes its capture files.
    while (done < contents.size()) {
        ssize_t put = ::write(fd, contents.data() + done, contents.size() - done);
        if (put <= 0)
            throw std::runtime_error("cannot write " + path);
        done += static_cast<std::size_t>(put);
    }
    ::close(fd);
    return path;
}

std::string slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream all;
    all << f.rdbuf();
    return all.str();
}

// False when the reader has gone.
bool write_all(int fd, const char* p, std::size_t n)
{
    while (n > 0) {
        ssize_t put = ::write(fd, p, n);
        if (put < 0 && errno == EINTR)
            continue;
        // run() ignores SIGPIPE, so a reader that has gone shows up here as a failed write instead
        // of killing the test process.
        if (put <= 0)
            return false;
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

// The macro may expand to several comma-separated strings, one word each. Empty ones are skipped
// in commands, and an empty first one means no emulator.
const char* const emulator[] = {TALLY_EMULATOR};

std::vector<std::string> command_for(const std::string& path)
{
    std::vector<std::string> command;
    for (const char* word : emulator)
        if (*word)
            command.emplace_back(word);
    command.push_back(path);
    return command;
}

std::vector<std::string> program_command(const std::string& name)
{
    if (name == "tally-blank")
        return command_for(TALLY_BLANK);
    if (name == "tally-scan")
        return command_for(TALLY_SCAN);
    if (name == "tally-set")
        return command_for(TALLY_SET);
    throw std::invalid_argument("no program " + name);
}

bool emulated()
{
    return *emulator[0] != '\0';
}

std::string test_name(std::string program)
{
    std::replace(program.begin(), program.end(), '-', '_');
    return program;
}

std::string quoted(std::string_view bytes, std::size_t most)
{
    const std::string_view shown = bytes.substr(0, most);
    std::string out = "\"";
    bool after_hex = false;  // a hex digit after \xNN would be read as part of it
    for (const char c : shown) {
        // Unsigned, because isxdigit is undefined for negative values and %02x would print a
        // sign-extended 0xff as ffffffff.
        const auto b = static_cast<unsigned char>(c);
        // Ends the literal and opens another, which the compiler joins: byte 0x01 then 'a' prints
        // as "\x01""a".
        if (after_hex && std::isxdigit(b))
            out += "\"\"";
        after_hex = false;
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\v': out += "\\v"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (b >= 0x20 && b < 0x7f) {
                out += c;
            } else {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02x", b);
                out += hex;
                after_hex = true;
            }
        }
    }
    out += '"';
    if (shown.size() < bytes.size())
        out += "...";
    return out;
}

outcome run(const std::string& program, const std::string& input, const setup& how)
{
    return run(std::vector{program}, input, how);
}

outcome run(const std::vector<std::string>& command, const std::string& input, const setup& how)
{
    ::signal(SIGPIPE, SIG_IGN);
    std::string in_file = how.in == setup::input::file ? temp_file(input) : "";
    std::string out_file = temp_file("");
    std::string err_file = temp_file("");
    int pipe_fds[2] = {-1, -1};
    if (how.in == setup::input::pipe && ::pipe(pipe_fds) != 0)
        throw std::runtime_error("pipe failed");
    int err_fds[2] = {-1, -1};
    std::size_t filler = 0;
    if (how.err_full) {
        if (::pipe(err_fds) != 0)
            throw std::runtime_error("pipe failed");
        ::fcntl(err_fds[1], F_SETFL, ::fcntl(err_fds[1], F_GETFL) | O_NONBLOCK);
        // Whole blocks go in until one no longer fits, then single bytes take up what room is
        // left. `filler` counts them all so they can be cut off the captured text later.
        const char block[512] = {};
        for (ssize_t put; (put = ::write(err_fds[1], block, sizeof block)) > 0;)
            filler += static_cast<std::size_t>(put);
        while (::write(err_fds[1], block, 1) == 1)
            ++filler;
    }

    // Made before the fork: the child only calls what is safe after one.
    std::vector<char*> argv;
    argv.reserve(command.size() + how.args.size() + 1);
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& a : how.args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    // An ignored signal stays ignored across exec, so the child restores SIGPIPE's default before
    // the program starts.
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        int in = -1;
        switch (how.in) {
        case setup::input::file: in = ::open(in_file.c_str(), O_RDONLY); break;
        case setup::input::path: in = ::open(how.in_path.c_str(), O_RDONLY); break;
        // The child drops its copy of the writing end; while it held one, it would never see the
        // end of its input.
        case setup::input::pipe:
            in = pipe_fds[0];
            ::close(pipe_fds[1]);
            if (how.nonblocking)
                ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) | O_NONBLOCK);
            break;
        case setup::input::closed: break;
        }
        if (in >= 0) {
            ::dup2(in, 0);
            if (in != 0)
                ::close(in);
        } else {
            ::close(0);
        }
        // Opened without O_CREAT or O_TRUNC, so `out_path` must exist already and keeps its
        // contents. If descriptor 0 was closed above, this open takes that number, and the close
        // after dup2 frees it again.
        int out = ::open(how.out_path.empty() ? out_file.c_str() : how.out_path.c_str(), O_WRONLY);
        if (how.out_offset)
            ::lseek(out, static_cast<off_t>(how.out_offset), SEEK_SET);
        ::dup2(out, 1);
        ::close(out);
        if (how.out_closed)
            ::close(1);
        int err = how.err_full ? err_fds[1] : ::open(err_file.c_str(), O_WRONLY);
        if (how.err_offset)
            ::lseek(err, static_cast<off_t>(how.err_offset), SEEK_SET);
        ::dup2(err, 2);
        ::close(err);
        if (how.err_full)
            ::close(err_fds[0]);
        // Limits carry over exec; setting soft and hard alike keeps an unprivileged program from
        // raising them.
        if (how.memory_limit) {
            rlimit r{how.memory_limit, how.memory_limit};
            ::setrlimit(RLIMIT_AS, &r);
        }
        if (how.file_size_limit) {
            rlimit r{how.file_size_limit, how.file_size_limit};
            ::setrlimit(RLIMIT_FSIZE, &r);
        }
        ::alarm(how.timeout_seconds);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }

    if (how.in == setup::input::pipe) {
        ::close(pipe_fds[0]);
        // With a pause, 9 bytes go as 4 and then 5; without one, everything goes first and the
        // second write is empty.
        std::size_t half = how.pause.count() ? input.size() / 2 : input.size();
        write_all(pipe_fds[1], input.data(), half);
        std::this_thread::sleep_for(how.pause);
        write_all(pipe_fds[1], input.data() + half, input.size() - half);
        // The tail is made as it is written, a block of whole units at a time.
        std::string block;
        // `tail_unit` must not be empty, even with no tail, as its size is the divisor. A 3-byte
        // unit gives 21845 per block, so a tail of 50000 goes out as 21845, 21845 and 6310 units;
        // a unit over 64 KiB goes one at a time.
        const std::size_t per_block = std::max<std::size_t>(1, (1 << 16) / how.tail_unit.size());
        for (std::size_t i = 0; i < std::min(per_block, how.tail); ++i)
            block += how.tail_unit;
        for (std::size_t left = how.tail; left > 0;) {
            std::size_t n = std::min(left, per_block);
            if (!write_all(pipe_fds[1], block.data(), n * how.tail_unit.size()))
                break;
            left -= n;
        }
        write_all(pipe_fds[1], how.after_tail.data(), how.after_tail.size());
        ::close(pipe_fds[1]);
    }
    std::string err_piped;
    if (how.err_full) {
        ::close(err_fds[1]);
        // Gives the program time to run into the full pipe before it is drained.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        char block[4096];
        for (ssize_t got; (got = ::read(err_fds[0], block, sizeof block)) != 0;) {
            if (got > 0)
                err_piped.append(block, static_cast<std::size_t>(got));
            else if (errno != EINTR)
                break;
        }
        ::close(err_fds[0]);
        // The filler went in first, so it comes out first.
        err_piped.erase(0, filler);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome result;
    // Empty when `out_path` is set, since nothing was written to the capture file.
    result.out = slurp(out_file);
    result.err = how.err_full ? err_piped : slurp(err_file);
    // A failed exec gives 127, and a timeout ends the child by SIGALRM, 128 + 14 = 142 on Linux.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    for (const std::string& f : {in_file, out_file, err_file})
        if (!f.empty())
            ::unlink(f.c_str());
    return result;
}

}  // namespace tally_test
