// Sources for the reader's tests: bytes in memory, handed out a chunk at a
// time, that can fail part way; and an input of gigabytes that is made as it
// is read.
#ifndef TALLY_TESTS_SCRIPTED_SOURCE_H
#define TALLY_TESTS_SCRIPTED_SOURCE_H

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
    bool give_back(std::uint64_t n) override { return inner_.give_back(n); }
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

// `head`, then `gap` spaces, made as they are handed out, then `tail`, then
// a read error (EIO). What is given back moves it back, down to the start
// at most; every count it is given back is kept, whole.
class gap_source final : public io::source {
public:
    gap_source(std::string head, std::uint64_t gap, std::string tail)
        : head_(std::move(head)), gap_(gap), tail_(std::move(tail))
    {
    }
    std::ptrdiff_t fill(char* to, std::size_t cap) override
    {
        const std::uint64_t gap_end = head_.size() + gap_;
        std::size_t n = 0;
        if (at_ < head_.size()) {
            n = std::min(cap, head_.size() - static_cast<std::size_t>(at_));
            std::memcpy(to, head_.data() + at_, n);
        } else if (at_ < gap_end) {
            n = static_cast<std::size_t>(std::min<std::uint64_t>(cap, gap_end - at_));
            std::memset(to, ' ', n);
        } else if (at_ < gap_end + tail_.size()) {
            auto from = static_cast<std::size_t>(at_ - gap_end);
            n = std::min(cap, tail_.size() - from);
            std::memcpy(to, tail_.data() + from, n);
        } else {
            errno = EIO;
            return -1;
        }
        at_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }
    bool give_back(std::uint64_t n) override
    {
        given.push_back(n);
        at_ -= std::min<std::uint64_t>(n, at_);
        return true;
    }
    // How far into the input it stands.
    std::uint64_t at() const { return at_; }
    std::vector<std::uint64_t> given;

private:
    std::string head_;
    std::uint64_t gap_;
    std::string tail_;
    std::uint64_t at_ = 0;
};

}  // namespace tally_test

#endif
