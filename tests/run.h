// Runs a built program as a process: bytes in, standard output, standard
// error and exit status out.
#ifndef TALLY_TESTS_RUN_H
#define TALLY_TESTS_RUN_H

#include <chrono>
#include <string>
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
    std::string after_tail;  // with input::pipe: written after the tail
    std::string out_path;    // standard output to this file instead of captured
    bool out_closed = false;
    unsigned long memory_limit = 0;  // RLIMIT_AS in bytes, 0 for none
    std::vector<std::string> args;   // the arguments after the program's name
    unsigned timeout_seconds = 120;  // only a hang takes this long
};

struct outcome {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or 128 + the signal that ended it
};

outcome run(const std::string& program, const std::string& input, const setup& how = {});

// The three programs, by name.
inline const char* const programs[] = {"tally-blank", "tally-scan", "tally-set"};

// The path of a built program, by name.
std::string program_path(const std::string& name);

}  // namespace tally_test

#endif
