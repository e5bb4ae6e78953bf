// Where tally-set's tree takes its nodes and its words' bytes from.
#ifndef TALLY_SET_NODE_STORE_H
#define TALLY_SET_NODE_STORE_H

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include "io.h"

// The tree's nodes, numbered from 1 (0 is no node) and packed in blocks of
// 2^16, so that a node is found from its number by a shift and a mask; the
// bytes of words that do not fit a node, packed one after another; and
// words too long to copy, moved in whole. Nothing is freed before the end,
// when all goes together.
//
// Blocks of nodes are 2 MiB, aligned to huge pages and asked to be laid on
// them where the system has them (all but the first, which grows from
// 64 KiB): a large tree then costs a miss in the page tables far more
// seldom than one a level. Memory
// comes from the C library, which says that it ran out by a null pointer:
// the program then ends with a message, with no exception to allocate.
template <class Node>
class node_store {
    static_assert(std::is_trivially_copyable_v<Node> && std::has_single_bit(sizeof(Node)));

public:
    static constexpr unsigned block_shift = 16;
    static constexpr std::uint32_t block_nodes = std::uint32_t{1} << block_shift;
    static constexpr std::size_t block_size = block_nodes * sizeof(Node);
    // Nodes are numbered in 32 bits; 2^31 - 1 words are the most a count asks for.
    static constexpr std::uint32_t most_nodes = std::uint32_t{1} << 31;
    static constexpr std::size_t byte_block = std::size_t{64} << 10;

    node_store() = default;
    node_store(const node_store&) = delete;
    node_store& operator=(const node_store&) = delete;
    ~node_store()
    {
        for (std::uint32_t b = 0; b < table_; ++b)
            std::free(blocks_[b]);
        std::free(blocks_);
        for (void* list : {bytes_, alone_})
            while (list) {
                void* before = *static_cast<void**>(list);
                std::free(list);
                list = before;
            }
        while (kept_) {
            kept* before = kept_->before;
            kept_->~kept();
            std::free(kept_);
            kept_ = before;
        }
    }

    Node& operator[](std::uint32_t i) noexcept { return blocks_[i >> block_shift][i & mask]; }
    const Node& operator[](std::uint32_t i) const noexcept
    {
        return blocks_[i >> block_shift][i & mask];
    }

    // A new node, numbered one more than the last; its bytes are those of
    // Node{}. The first is 1.
    std::uint32_t make()
    {
        if (made_ == room_)
            grow();
        std::uint32_t i = made_++;
        ::new (&(*this)[i]) Node{};
        return i;
    }

    // Room for n bytes, of any alignment, right after the last ones asked
    // for where they fit; a block of its own for more than a quarter of a
    // block, so that the block in use goes on being filled.
    char* bytes(std::size_t n)
    {
        if (n > byte_block / 4)
            return block(n, alone_);
        if (static_cast<std::size_t>(bytes_end_ - bytes_next_) < n) {
            bytes_next_ = block(byte_block, bytes_);
            bytes_end_ = bytes_next_ + byte_block;
        }
        char* p = bytes_next_;
        bytes_next_ += n;
        return p;
    }

    // The word, moved in whole: its bytes stay where they are.
    const std::string& keep(std::string&& word)
    {
        void* room = std::malloc(sizeof(kept));
        if (!room)
            io::fail("out of memory");
        kept_ = ::new (room) kept{kept_, std::move(word)};
        return kept_->word;
    }

private:
    static constexpr std::uint32_t mask = block_nodes - 1;
    static constexpr std::size_t line = 64;
    static constexpr std::size_t huge = std::size_t{2} << 20;
    static constexpr std::uint32_t first_nodes = (std::uint32_t{64} << 10) / sizeof(Node);
    static_assert(block_size == huge && alignof(Node) <= line);

    struct kept {
        kept* before;
        std::string word;
    };

    // n bytes after a link to the block before on the list.
    static char* block(std::size_t n, void*& list)
    {
        void* b = n <= SIZE_MAX - sizeof(void*) ? std::malloc(n + sizeof(void*)) : nullptr;
        if (!b)
            io::fail("out of memory");
        *static_cast<void**>(b) = list;
        list = b;
        return static_cast<char*>(b) + sizeof(void*);
    }

    // Room for the next node. The first block starts at 64 KiB and doubles,
    // moved as it does, up to a whole block: a short input takes a few pages
    // only. The others are whole from the start.
    void grow()
    {
        if (made_ == most_nodes)
            io::fail("out of memory");
        const std::uint32_t b = made_ / block_nodes;
        if (b == 0) {
            std::uint32_t room = made_ == 0 ? first_nodes : 2 * made_;
            auto* block = static_cast<Node*>(std::aligned_alloc(line, room * sizeof(Node)));
            if (!block || (!blocks_ && !more_blocks(1)))
                io::fail("out of memory");
            if (made_ > 0)
                std::memcpy(static_cast<void*>(block), blocks_[0], made_ * sizeof(Node));
            std::free(blocks_[0]);
            blocks_[0] = block;
            room_ = room;
            if (made_ == 0)
                ::new (&block[made_++]) Node{};  // node 0 stands for no node
            return;
        }
        if (b == table_ && !more_blocks(2 * table_))
            io::fail("out of memory");
        void* block = std::aligned_alloc(huge, block_size);
        if (!block)
            io::fail("out of memory");
#ifdef MADV_HUGEPAGE
        ::madvise(block, block_size, MADV_HUGEPAGE);  // only a hint: its failure changes nothing
#endif
        blocks_[b] = static_cast<Node*>(block);
        room_ += block_nodes;
    }

    // Room in the table for `count` blocks.
    bool more_blocks(std::uint32_t count)
    {
        void* table = std::realloc(blocks_, count * sizeof(Node*));
        if (!table)
            return false;
        blocks_ = static_cast<Node**>(table);
        std::fill(blocks_ + table_, blocks_ + count, nullptr);
        table_ = count;
        return true;
    }

    Node** blocks_ = nullptr;  // table_ of them, those not made yet null
    std::uint32_t table_ = 0;
    std::uint32_t made_ = 0;  // nodes numbered so far, 0 included
    std::uint32_t room_ = 0;  // nodes there is room for
    // The newest block of bytes and of bytes alone; each begins with the one before.
    void* bytes_ = nullptr;
    void* alone_ = nullptr;
    char* bytes_next_ = nullptr;
    char* bytes_end_ = nullptr;
    kept* kept_ = nullptr;
};

#endif
