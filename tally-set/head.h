// The head: the bytes that every word of tally-set's tree begins with, kept once.
#ifndef TALLY_SET_HEAD_H
#define TALLY_SET_HEAD_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "bytes.h"
#include "tuning.h"

namespace tally_set {

// In place, so that setting and shortening it take no memory; of none or
// of least_head bytes or more.
struct shared_head {
    char bytes[limits::head_most] = {};
    std::size_t size = 0;

    // Whether the word begins with the head: 8 bytes at a time, with no call,
    // their differences gathered and tested once. Words almost all begin
    // with it, so that a test for each 8 would only add branches.
    bool begins(const std::string& word) const noexcept
    {
        using lib::load;
        using u64 = std::uint64_t;
        static_assert(limits::least_head >= 8, "the last load starts within the head");
        const std::size_t n = size;
        if (n == 0)
            return true;
        if (word.size() < n)
            return false;
        const char* p = word.data();
        const char* q = bytes;
        u64 differ = load<u64>(p + n - 8) ^ load<u64>(q + n - 8);
        for (std::size_t i = 0; i + 8 < n; i += 8)
            differ |= load<u64>(p + i) ^ load<u64>(q + i);
        return differ == 0;
    }
};

}  // namespace tally_set

#endif
