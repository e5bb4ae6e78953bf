// Where tally-set's set takes its nodes from.
#ifndef TALLY_SET_NODE_STORE_H
#define TALLY_SET_NODE_STORE_H

#include <cstddef>
#include <cstdlib>
#include <memory_resource>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include "io.h"

// The set's nodes, one after another in blocks taken from the C library
// and released all together at the end: nothing is freed before then
// anyway. A node is 64 bytes here (its links and the string); from a start
// aligned to a cache line, each fills one line instead of straddling two,
// and the walk touches half the lines. The first block is 64 KiB, so that a
// short input takes no more; the others are 2 MiB each, aligned to huge
// pages and asked to be laid on them where the system has them, so that a
// large tree costs a miss in the page tables far more seldom than one for
// every level of the walk. Blocks are filled in turn: at most one is ever
// partly used.
class node_store final : public std::pmr::memory_resource {
public:
    node_store() = default;
    node_store(const node_store&) = delete;
    node_store& operator=(const node_store&) = delete;
    ~node_store() override
    {
        while (last_) {
            void* before = *static_cast<void**>(last_);
            std::free(last_);
            last_ = before;
        }
    }

private:
    static constexpr std::size_t line = 64;
    static constexpr std::size_t first = std::size_t{64} << 10;
    static constexpr std::size_t huge = std::size_t{2} << 20;

    void* do_allocate(std::size_t bytes, std::size_t) override
    {
        bytes = (bytes + line - 1) / line * line;
        if (static_cast<std::size_t>(end_ - next_) < bytes)
            grow(bytes);
        void* p = next_;
        next_ += bytes;
        return p;
    }
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override
    {
        return this == &other;
    }

    // A new block with room for `bytes` after its link to the block before.
    // Memory comes from the C library, which says that it ran out by a null
    // pointer: the program then ends here, with no exception to allocate.
    void grow(std::size_t bytes)
    {
        std::size_t align = last_ ? huge : line;
        std::size_t size = last_ ? huge : first;
        if (bytes > size - line)  // more than a node: whole huge pages
            size = (bytes + line + huge - 1) / huge * huge;
        void* block = std::aligned_alloc(align, size);
        if (!block)
            io::fail("out of memory");
#ifdef MADV_HUGEPAGE
        if (align == huge)
            ::madvise(block, size, MADV_HUGEPAGE);  // only a hint: its failure changes nothing
#endif
        *static_cast<void**>(block) = last_;
        last_ = block;
        next_ = static_cast<char*>(block) + line;
        end_ = static_cast<char*>(block) + size;
    }

    void* last_ = nullptr;  // the newest block; each begins with the one before
    char* next_ = nullptr;
    char* end_ = nullptr;
};

#endif
