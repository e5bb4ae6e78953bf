// Runs a built program as a process: bytes in, standard output, standard
// error and exit status out.
#ifndef TALLY_TESTS_RUN_H
#define TALLY_TESTS_RUN_H

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tally_test {

struct setup {
    enum class input { file, pipe, closed, path };
    input in = input::file;
    std::string in_path;                 // with input::path
    bool nonblocking = false;            // with input::pipe: O_NONBLOCK on the child's end
    std::chrono::milliseconds pause{0};  // with input::pipe: between the halves
    std::size_t tail = 0;                // with input::pipe: `tail_unit` so many times after it
    std::string tail_unit = "x";
    std::string after_tail;        // with input::pipe: written after the tail
    std::string out_path;          // standard output to this file instead of captured
    std::uint64_t out_offset = 0;  // standard output's offset in its file
    bool out_closed = false;
    std::uint64_t err_offset = 0;  // standard error's offset in its file
    // Standard error a non-blocking pipe that is full when the program
    // starts, and drained after a pause.
    bool err_full = false;
    unsigned long memory_limit = 0;     // RLIMIT_AS in bytes, 0 for none
    unsigned long file_size_limit = 0;  // RLIMIT_FSIZE in bytes (ulimit -f), 0 for none
    std::vector<std::string> args;      // the arguments after the program's name
    unsigned timeout_seconds = 120;     // only a hang takes this long
};

struct outcome {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or 128 + the signal that ended it
};

// Runs `command`: the program's path, then its first arguments.
outcome run(const std::vector<std::string>& command, const std::string& input,
            const setup& how = {});
outcome run(const std::string& program, const std::string& input, const setup& how = {});

// The three programs, by name.
inline const char* const programs[] = {"tally-blank", "tally-scan", "tally-set"};

// The command that starts a built program, by name: the emulator's, when
// the tests run under one, then the program's path.
std::vector<std::string> program_command(const std::string& name);
// The same for a program built for the tests, by its path.
std::vector<std::string> command_for(const std::string& path);

// Whether the programs run under an emulator.
bool emulated();

// A program's name as a test's name: tally_scan for tally-scan.
std::string test_name(std::string program);

// Bytes as a failure's trace shows them: a C string literal, in double
// quotes, its control bytes, bytes from 0x7f on, the quote and the
// backslash escaped (\t, \n, \x01, \xff...); cut to its first `most`
// bytes, with "..." after the quote when cut.
std::string quoted(std::string_view bytes, std::size_t most = std::string_view::npos);

}  // namespace tally_test

#endif
