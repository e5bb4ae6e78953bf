// Linked into a copy of each program: every allocation made from main on is
// counted, and the one that TALLY_FAIL_ALLOC numbers (from 1) is refused,
// as when memory runs out there. The C library's calls are wrapped at link
// time (ld's --wrap): malloc and its kin, and the anonymous mappings of mmap
// and mremap; operator new is replaced by one that takes its memory from
// malloc, so that the C++ library's allocations are counted too, also where
// it is a shared library, which the wrapping does not reach. main itself is
// wrapped, so that the counting starts with it: what the C library and the
// C++ run time take for themselves before it, which a statically linked
// program would count, is theirs. At exit, the number of allocations made is
// written to the file that TALLY_ALLOC_COUNT names.
//
// Nothing here allocates, and nothing uses stdio.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

bool counting = false;
std::uint64_t made = 0;
std::uint64_t chosen = 0;

// Whether the allocation being made is the one to refuse; counts it.
bool refused()
{
    return counting && ++made == chosen;
}

[[gnu::destructor]] void report()
{
    const char* path = std::getenv("TALLY_ALLOC_COUNT");
    if (!path)
        return;
    char digits[24];
    char* p = digits + sizeof digits;
    std::uint64_t n = made;
    do
        *--p = static_cast<char>('0' + n % 10);
    while (n /= 10);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return;
    const auto size = static_cast<std::size_t>(digits + sizeof digits - p);
    if (::write(fd, p, size) != static_cast<ssize_t>(size))
        ::unlink(path);
    ::close(fd);
}

}  // namespace

// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming): ld's names
extern "C" {
int __real_main(int argc, char** argv, char** env);

int __wrap_main(int argc, char** argv, char** env)
{
    const char* n = std::getenv("TALLY_FAIL_ALLOC");
    chosen = n ? std::strtoull(n, nullptr, 10) : 0;
    counting = true;
    return __real_main(argc, argv, env);
}

void* __real_malloc(std::size_t n);
void* __real_calloc(std::size_t count, std::size_t n);
void* __real_realloc(void* p, std::size_t n);
void* __real_aligned_alloc(std::size_t alignment, std::size_t n);
int __real_posix_memalign(void** p, std::size_t alignment, std::size_t n);
// With the system's own offset types: with 64-bit file offsets on a 32-bit
// machine, <sys/mman.h> names mmap64 as mmap.
void* __real_mmap(void* at, std::size_t n, int prot, int flags, int fd, long offset);
void* __real_mmap64(void* at, std::size_t n, int prot, int flags, int fd, std::int64_t offset);
void* __real_mremap(void* old, std::size_t old_n, std::size_t n, int flags, ...);

void* __wrap_malloc(std::size_t n)
{
    return refused() ? nullptr : __real_malloc(n);
}

void* __wrap_calloc(std::size_t count, std::size_t n)
{
    return refused() ? nullptr : __real_calloc(count, n);
}

void* __wrap_realloc(void* p, std::size_t n)
{
    return refused() ? nullptr : __real_realloc(p, n);
}

void* __wrap_aligned_alloc(std::size_t alignment, std::size_t n)
{
    return refused() ? nullptr : __real_aligned_alloc(alignment, n);
}

int __wrap_posix_memalign(void** p, std::size_t alignment, std::size_t n)
{
    return refused() ? ENOMEM : __real_posix_memalign(p, alignment, n);
}

void* __wrap_mmap(void* at, std::size_t n, int prot, int flags, int fd, long offset)
{
    if ((flags & MAP_ANONYMOUS) && refused())
        return MAP_FAILED;
    return __real_mmap(at, n, prot, flags, fd, offset);
}

void* __wrap_mmap64(void* at, std::size_t n, int prot, int flags, int fd, std::int64_t offset)
{
    if ((flags & MAP_ANONYMOUS) && refused())
        return MAP_FAILED;
    return __real_mmap64(at, n, prot, flags, fd, offset);
}

// Only ever called to grow a mapping, which may move: no fifth argument.
void* __wrap_mremap(void* old, std::size_t old_n, std::size_t n, int flags, ...)
{
    return refused() ? MAP_FAILED : __real_mremap(old, old_n, n, flags);
}
}
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)

void* operator new(std::size_t n)
{
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t n)
{
    return ::operator new(n);
}

void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    return std::malloc(n ? n : 1);
}

void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return std::malloc(n ? n : 1);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
