// Where a reader's bytes come from: memory, for tests and benchmarks, or a
// file descriptor.
#ifndef TALLY_IO_SOURCE_H
#define TALLY_IO_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace io {

class source {
public:
    virtual ~source() = default;
    // Copies up to `cap` bytes to `to`. Returns how many (at least one), 0 at
    // the end of the input, or -1 with errno set when the input cannot be read.
    virtual std::ptrdiff_t fill(char* to, std::size_t cap) = 0;
    // Puts the last `n` bytes handed out back into the input, for whoever
    // reads it next. False when the input cannot take them back. 64 bits on
    // every machine: a failed read may have taken more than 4 GiB of white
    // space, which must all go back.
    virtual bool give_back(std::uint64_t n) = 0;
};

// Bytes held in memory, handed out at most `chunk` at a time.
class memory_source final : public source {
public:
    explicit memory_source(std::string_view bytes, std::size_t chunk = SIZE_MAX)
        : all_(bytes), chunk_(chunk)
    {
    }
    std::ptrdiff_t fill(char* to, std::size_t cap) override;
    bool give_back(std::uint64_t n) override;
    // What has not been handed out.
    std::string_view rest() const { return all_.substr(at_); }

private:
    std::string_view all_;
    std::size_t at_ = 0;
    std::size_t chunk_;
};

// A file descriptor; interrupted reads are retried and a non-blocking
// descriptor is waited on. Bytes go back by moving the file offset, which
// only a seekable file allows.
class fd_source final : public source {
public:
    explicit constexpr fd_source(int fd) : fd_(fd) {}
    std::ptrdiff_t fill(char* to, std::size_t cap) override;
    bool give_back(std::uint64_t n) override;

private:
    int fd_;
};

}  // namespace io

#endif
