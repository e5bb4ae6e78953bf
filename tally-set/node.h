// tally-set's node, one word of the tree in 32 bytes, and a word as a walk holds it.
#ifndef TALLY_SET_NODE_H
#define TALLY_SET_NODE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "string_reads.h"
#include "words.h"

namespace tally_set {

// The length a node keeps for a word moved in whole, whose string is then
// the node's; also for one whose length does not fit 32 bits.
inline constexpr std::uint32_t kept_whole = UINT32_MAX;

// A word of the tree, or of it the tail after the tree's head (see
// word_tree.h). Its prefix, as word_tree.h's Layout defines it, decides
// most levels of a walk by one comparison of numbers. The bytes after the first 8 are `rest`, in
// the store. Children are 32-bit numbers of nodes in the store, not pointers: two of them leave
// room in 32 bytes for all the rest.
struct alignas(32) node {
    // The largest prefix, which no word's but that of one beginning with
    // eight bytes 0xff has: node 0's.
    static constexpr std::uint64_t none_prefix = ~std::uint64_t{0};

    std::uint64_t prefix = 0;
    // The bytes after the first 8, when there are any: copied into the
    // store, or, for a word moved in whole, its whole string.
    union {
        const char* rest = nullptr;
        const std::string* whole;
    };
    std::uint32_t child[2] = {0, 0};  // smaller, larger; 0 for none
    std::uint32_t length = 0;         // kept_whole for a word moved in whole
    std::int8_t balance = 0;          // the larger side's height less the smaller's

    // Node 0, which stands for no node: a child of 0 is none. Its prefix is
    // the largest, so that a branch-free descent (see descent in walks.h),
    // which goes on through node 0 past a short path's end, never takes it
    // for a node at most the word; its children are 0, so that such a
    // descent stays there.
    static constexpr node none() noexcept
    {
        node n;
        n.prefix = none_prefix;
        return n;
    }
};
static_assert(sizeof(node) == 32);

// The bytes of a node's word after its first 8, the tree's head being
// `head` bytes long; none for a word of at most 8.
inline std::string_view rest_of(const node& n, std::size_t head)
{
    if (n.length == kept_whole) {
        const std::size_t from = head + 8;
        return {n.whole->data() + from, n.whole->size() - from};
    }
    return n.length > 8 ? std::string_view(n.rest, n.length - 8) : std::string_view();
}

// A word as a walk compares it with nodes: the bytes after the tree's head,
// their length, and their prefix.
struct probe {
    probe() = default;
    probe(const char* b, std::size_t n, std::uint64_t p) : bytes(b), length(n), prefix(p) {}
    // From 4 bytes on, the prefix is made with no branch on the length, by
    // loads that end within the word: none waits for the store of the
    // terminator of a word just read.
    probe(const std::string& word, std::size_t head)
        : bytes(word.data() + head), length(word.size() - head)
    {
        if (length > 0)
            prefix = io::detail::load_tail(bytes, std::min<std::size_t>(length, 8));
    }
    // A whole word, for a tree with no head, its prefix made with no branch
    // on its length where reads_past_short_words: 8 bytes read, those past
    // the word's end cut off. For words read some time ago: a load over a
    // word just read would wait for the store of its terminator.
    static probe whole(const std::string& word) noexcept
    {
        if constexpr (!reads_past_short_words) {
            return probe(word, 0);
        } else {
            const std::size_t n = word.size();
            // Ones over the first min(n, 8) bytes: two shifts, as one of
            // 64 is not defined.
            const unsigned half = 4 * static_cast<unsigned>(std::min<std::size_t>(n, 8));
            const std::uint64_t cut = ~(~std::uint64_t{0} >> half >> half);
            return probe(word.data(), n,
                         io::detail::load_ordered<std::uint64_t>(word.data()) & cut);
        }
    }
    const char* bytes = nullptr;
    std::size_t length = 0;
    std::uint64_t prefix = 0;
};

}  // namespace tally_set

#endif
