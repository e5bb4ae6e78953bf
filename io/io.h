// Input and output of the tally programs: a count, then words, on standard
// input; one number on standard output.
//
// The programs use the functions here and nothing else to reach the outside
// world. They read standard input through a `reader` (reader.h), which can
// equally read from memory and is what the tests and benchmarks drive.
#ifndef TALLY_IO_H
#define TALLY_IO_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "reader.h"
#include "source.h"

namespace io {

namespace detail {

// Standard input's reader, set up before the program starts with nothing
// to run: the reading loops test no guard for it.
inline constinit fd_source standard_source{0};
inline constinit reader standard_input{standard_source};

// After a failed read: returns when the input has simply run out; any other
// failure ends the program, after handing back what the read took.
void die_on_fault(reader& in);

}  // namespace detail

// What the programs call. A read that fails because the input has run out
// returns false; one that fails for any other reason ends the program with a
// message on standard error and status 1, as does a failed write. Writing
// the result first hands back what was taken from standard input but not
// read.
bool read_count(std::int32_t& n);
// With `bytes`, also the word's bytes as read (reader::word).
inline bool read_word(std::string& word, std::string_view& bytes)
{
    reader& in = detail::standard_input;
    if (in.word(word, bytes))
        return true;
    detail::die_on_fault(in);
    return false;
}
inline bool read_word(std::string& word)
{
    std::string_view bytes;
    return read_word(word, bytes);
}
void write_result(std::size_t r);

// Ends the program: "<program>: <what>" on standard error, status 1, after
// handing back what was taken from standard input but not read.
[[noreturn]] void fail(std::string_view what);

// The name that messages start with; each program defines it.
extern const char program[];

}  // namespace io

#endif
