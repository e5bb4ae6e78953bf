// A long word's pieces, mapped from the system as it grows.
#include "pieces.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace io::detail {

void huge_pages_for(void* p, std::size_t n)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    // The start is rounded up and the end down, so memory outside the range is never advised: 4
    // MiB from address 3 MiB gives 4 to 6 MiB, one huge page. A range holding no whole one is
    // skipped.
    auto from = (reinterpret_cast<std::uintptr_t>(p) + huge - 1) & ~(huge - 1);
    auto to = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(huge - 1);
    if (from < to) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): an address rounded to a page, for madvise
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
#else
    (void)p;
    (void)n;
#endif
}

pieces::~pieces()
{
    for (std::size_t i = 0; i < count_; ++i)
        ::munmap(list_[i].bytes, list_[i].room);
    std::free(list_);
}

char* pieces::room(std::size_t& n)
{
    if (count_ == 0 || list_[count_ - 1].size == list_[count_ - 1].room) {
        std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        // With least_ at 2 MiB, pieces stay at 2 MiB until total_ passes 16 MiB, then grow with
        // it.
        std::size_t want = std::max(least_, total_ / 8);
        // Keeps the rounding up to whole pages below from wrapping round.
        if (want > SIZE_MAX - page)
            return nullptr;
        want = (want + page - 1) / page * page;
        void* m = ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
            return nullptr;
        huge_pages_for(m, want);
        // Only the list of pieces may move here, not their bytes. On failure the old list still
        // stands, for the destructor to free.
        auto* more = static_cast<piece*>(std::realloc(list_, (count_ + 1) * sizeof(piece)));
        if (!more) {
            ::munmap(m, want);
            return nullptr;
        }
        list_ = more;
        list_[count_++] = {static_cast<char*>(m), 0, want};
    }
    piece& p = list_[count_ - 1];
    n = p.room - p.size;
    return p.bytes + p.size;
}

// Call only after room() has succeeded, with n no more than it gave.
void pieces::grew(std::size_t n)
{
    list_[count_ - 1].size += n;
    total_ += n;
}

bool pieces::append(const char* from, std::size_t n)
{
    while (n > 0) {
        std::size_t k;
        char* at = room(k);
        if (!at)
            return false;
        k = std::min(k, n);
        std::memcpy(at, from, k);
        grew(k);
        from += k;
        n -= k;
    }
    return true;
}

bool pieces::into(std::string& word)
{
    std::string whole;
    try {
        // Reserving the whole length first means no append below has to allocate, so nothing can
        // fail once pieces are being unmapped.
        whole.reserve(total_);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    huge_pages_for(whole.data(), total_);
    for (std::size_t i = 0; i < count_; ++i) {
        whole.append(list_[i].bytes, list_[i].size);
        ::munmap(list_[i].bytes, list_[i].room);
    }
    // Keeps the destructor from unmapping the pieces a second time.
    count_ = 0;
    word.swap(whole);
    return true;
}

}  // namespace io::detail
