// The floor of reading: standard input taken by read(2) in blocks of
// 128 KiB, and nothing kept. As `word_starts`, each block's word starts are
// counted 64 bytes a step (AVX2 where the machine has it), the count's own
// among them, and their number written; as `bare_read` (BARE_READ), the
// bytes are only read, and their number written. No reader of words can
// take less than the first; no reader at all less than the second.
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "io.h"
#include "list.h"
#include "space.h"

#if defined(BARE_READ)
const char io::program[] = "bare_read";
#else
const char io::program[] = "word_starts";
#endif

namespace {

constexpr std::size_t block = std::size_t{1} << 17;

// Room for a block and a step's load past it.
alignas(64) char buf[block + 64];

// The next block of standard input: its size, 0 at the end.
std::size_t next_block()
{
    for (;;) {
        ssize_t got = ::read(0, buf, block);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            io::fail(std::string("cannot read standard input: ") + std::strerror(errno));
    }
}

// The word starts of all the input: bytes other than white space after
// white space, or first; `mask` sets a bit for each white-space byte of 64.
template <std::uint64_t (*mask)(const char*)>
[[gnu::always_inline]] inline std::uint64_t starts()
{
    std::uint64_t count = 0;
    std::uint64_t before = 1;  // the byte before the first counts as white space
    for (std::size_t size; (size = next_block()) != 0;) {
        for (std::size_t p = 0; p < size; p += 64) {
            std::uint64_t spaces = mask(buf + p);
            if (size - p < 64)
                spaces |= ~std::uint64_t{0} << (size - p);
            count += static_cast<std::uint64_t>(std::popcount(~spaces & (spaces << 1 | before)));
            before = spaces >> 63;
        }
        // The last step's mask holds the bytes past the block's end.
        before = kernels::is_space(buf[size - 1]) ? 1 : 0;
    }
    return count;
}

[[maybe_unused]] std::uint64_t starts_baseline()
{
    return starts<kernels::space_mask>();
}

#if TALLY_KERNELS_AVX2
[[gnu::target("avx2,popcnt"), maybe_unused]] std::uint64_t starts_avx2()
{
    return starts<kernels::space_mask_avx2>();
}
#endif

}  // namespace

int main()
{
#if defined(BARE_READ)
    std::uint64_t bytes = 0;
    for (std::size_t size; (size = next_block()) != 0;)
        bytes += size;
    io::write_result(static_cast<std::size_t>(bytes));
#else
    auto* count = starts_baseline;
#if TALLY_KERNELS_AVX2
    if (kernels::supported(*kernels::find("avx2")))
        count = starts_avx2;
#endif
    io::write_result(static_cast<std::size_t>(count()));
#endif
    return 0;
}
