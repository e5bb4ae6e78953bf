// A source for the reader's tests: bytes in memory, handed out a chunk at a
// time, that can fail part way.
#ifndef TALLY_TESTS_SCRIPTED_SOURCE_H
#define TALLY_TESTS_SCRIPTED_SOURCE_H

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "source.h"

namespace tally_test {

// Hands out `bytes` at most `chunk` at a time. With an `error`, fails with
// it from call `fail_at` on (the first is call 0), or where the bytes run
// out if that comes first; with none, ends there. Counts its calls.
class scripted_source final : public io::source {
public:
    scripted_source(std::string bytes, std::size_t chunk, int error = 0,
                    std::size_t fail_at = SIZE_MAX)
        : bytes_(std::move(bytes)), inner_(bytes_, chunk), error_(error), fail_at_(fail_at)
    {
    }
    std::ptrdiff_t fill(char* to, std::size_t cap) override
    {
        if (error_ && calls++ >= fail_at_)
            return failed();
        std::ptrdiff_t got = inner_.fill(to, cap);
        return got == 0 && error_ ? failed() : got;
    }
    bool give_back(std::size_t n) override { return inner_.give_back(n); }
    // What has not been handed out.
    std::string_view rest() const { return inner_.rest(); }
    std::size_t calls = 0;

private:
    std::ptrdiff_t failed() const
    {
        errno = error_;
        return -1;
    }

    std::string bytes_;
    io::memory_source inner_;
    int error_;
    std::size_t fail_at_;
};

}  // namespace tally_test

#endif
