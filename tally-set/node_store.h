// Where tally-set's tree takes its nodes and bytes from; out of memory, it calls its handler.
#ifndef TALLY_SET_NODE_STORE_H
#define TALLY_SET_NODE_STORE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

// Without the header, or with TALLY_SET_COPY_NODES defined to test that
// path, the nodes' stretch is copied as it grows.
#if __has_include(<sys/mman.h>) && !defined(TALLY_SET_COPY_NODES)
#include <sys/mman.h>
#endif

// Whether the nodes' stretch is a mapping of its own, moved as it grows.
#if defined(MREMAP_MAYMOVE)
#define TALLY_SET_REMAP 1
#else
#define TALLY_SET_REMAP 0
#endif

// The tree's nodes, numbered from 1 (node 0, made from Node::none(), which
// Node must give, is no node) and packed one after another in one stretch of memory, so that a
// node is found from its number by one multiplication; the bytes of words
// that do not fit a node, packed one after another in blocks; and words too
// long to copy, moved in whole.
// Nothing is freed before the end, when all goes together.
//
// The nodes' stretch starts at 64 KiB, so that a short input takes a few
// pages only, and doubles as it fills: where the system can move a mapping
// it is moved, not copied, so that its pages are never held twice. From
// 2 MiB on, it is asked to be laid on huge pages where the system has them:
// a large tree then costs a miss in the page tables far more seldom than
// one a level. Memory comes from the system or the C library, which say
// that it ran out by a failed mapping or a null pointer: the store then
// calls ends_program, the handler that its type names, which ends the
// program with no exception to allocate. Nothing that takes memory from
// the store checks for a failure.
template <class Node, void (*ends_program)()>
class node_store {
    static_assert(std::is_trivially_copyable_v<Node>);

public:
    static constexpr std::size_t first_size = std::size_t{64} << 10;
    // Nodes are numbered in 32 bits; 2^31 - 1 words are the most a count asks for.
    static constexpr std::uint32_t most_nodes = std::uint32_t{1} << 31;
    static constexpr std::size_t byte_block = std::size_t{64} << 10;
    // The bytes of words may be read up to this far past their end, as one
    // number: every block has that much room after it.
    static constexpr std::size_t overread = 8;
    // The nodes' stretch is a mapping of its own, moved rather than copied.
    static constexpr bool remaps = TALLY_SET_REMAP;

    node_store() = default;
    node_store(const node_store&) = delete;
    node_store& operator=(const node_store&) = delete;
    ~node_store()
    {
        if (nodes_)
            release(nodes_, room_);
        free_list(bytes_);
        free_list(alone_);
        while (kept_) {
            kept* before = kept_->before;
            kept_->~kept();
            std::free(kept_);
            kept_ = before;
        }
    }

    Node& operator[](std::uint32_t i) noexcept { return nodes_[i]; }
    const Node& operator[](std::uint32_t i) const noexcept { return nodes_[i]; }

    // A new node, numbered one more than the last; its bytes are those of
    // Node{}. The first is 1. The nodes may move: a reference to one holds
    // until the next is made.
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

    // The blocks of bytes so far, to be let go once every node that uses
    // them has its bytes copied anew; the next bytes come from new blocks.
    struct blocks {
        void* bytes;
        void* alone;
    };
    blocks start_over() noexcept
    {
        const blocks old{bytes_, alone_};
        bytes_ = alone_ = nullptr;
        bytes_next_ = bytes_end_ = nullptr;
        return old;
    }
    static void let_go(blocks old) noexcept
    {
        free_list(old.bytes);
        free_list(old.alone);
    }

    // The word, moved in whole: its bytes stay where they are.
    const std::string& keep(std::string&& word)
    {
        void* room = std::malloc(sizeof(kept));
        if (!room)
            no_memory();
        kept_ = ::new (room) kept{kept_, std::move(word)};
        return kept_->word;
    }

private:
    static constexpr std::size_t line = 64;
    static constexpr std::size_t huge = std::size_t{2} << 20;
    static_assert(alignof(Node) <= line && first_size % sizeof(Node) == 0);

    struct kept {
        kept* before;
        std::string word;
    };

    // ends_program is not to return; were it to, the program still ends.
    [[noreturn]] static void no_memory()
    {
        ends_program();
        std::abort();
    }

    // Every block of a list, each linked to the one before.
    static void free_list(void* list) noexcept
    {
        while (list) {
            void* before = *static_cast<void**>(list);
            std::free(list);
            list = before;
        }
    }

    // n bytes after a link to the block before on the list, and `overread`
    // after them.
    static char* block(std::size_t n, void*& list)
    {
        void* b = n <= SIZE_MAX - sizeof(void*) - overread
                      ? std::malloc(sizeof(void*) + n + overread)
                      : nullptr;
        if (!b)
            no_memory();
        *static_cast<void**>(b) = list;
        list = b;
        return static_cast<char*>(b) + sizeof(void*);
    }

    // Room for the next node: twice as many nodes, or the first 64 KiB.
    void grow()
    {
        if (room_ == most_nodes)
            no_memory();
        const std::uint32_t room = room_ ? 2 * room_
                                         : static_cast<std::uint32_t>(first_size / sizeof(Node));
        if (room > SIZE_MAX / sizeof(Node))
            no_memory();
        const std::size_t size = room * sizeof(Node);
#if TALLY_SET_REMAP
        void* p = nodes_ ? ::mremap(nodes_, room_ * sizeof(Node), size, MREMAP_MAYMOVE)
                         : ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                                  MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            no_memory();
#else
        void* p = std::aligned_alloc(line, size);
        if (!p)
            no_memory();
        if (nodes_) {
            std::memcpy(p, static_cast<void*>(nodes_), room_ * sizeof(Node));
            release(nodes_, room_);
        }
#endif
#ifdef MADV_HUGEPAGE
        if (size >= huge)
            ::madvise(p, size, MADV_HUGEPAGE);  // only a hint: its failure changes nothing
#endif
        nodes_ = static_cast<Node*>(p);
        room_ = room;
        if (made_ == 0)
            ::new (&nodes_[made_++]) Node(Node::none());
    }

    static void release(Node* nodes, std::uint32_t room) noexcept
    {
#if TALLY_SET_REMAP
        ::munmap(nodes, room * sizeof(Node));
#else
        (void)room;
        std::free(nodes);
#endif
    }

    Node* nodes_ = nullptr;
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
