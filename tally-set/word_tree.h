// tally-set's ordered set: an insert-only AVL tree of words in word order,
// in nodes of 32 bytes, walked by many words at once.
#ifndef TALLY_SET_WORD_TREE_H
#define TALLY_SET_WORD_TREE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "node_store.h"
#include "words.h"

// Each node holds one word: its first 8 bytes as a number whose order is
// theirs (the first byte most significant, the bytes past the word's end
// zero), so that most levels of a walk are decided by one comparison of
// numbers; its length; and where the rest of its bytes are. A word of at
// most 8 bytes is all in the node. Two words whose numbers are equal agree
// in their first min(8, length) bytes, and the shorter one's padding is
// zero: if either is that short, their lengths decide (a proper prefix
// first); else the bytes after the first 8, then the lengths.
//
// Children are numbers of nodes in the store, not pointers: two 32-bit
// numbers leave room in 32 bytes for all the rest, where two 64-bit
// pointers would not.
class word_tree {
public:
    struct alignas(32) node {
        std::uint64_t key = 0;
        // The bytes after the first 8, when there are any: copied into the
        // store, or, for a word moved in whole, its string.
        union {
            const char* rest = nullptr;
            const std::string* whole;
        };
        std::uint32_t child[2] = {0, 0};  // smaller, larger; 0 for none
        std::uint32_t length = 0;         // `kept_whole` for a word moved in whole
        std::int8_t balance = 0;          // the larger side's height less the smaller's
    };
    static_assert(sizeof(node) == 32);

    // Words at least this long move in whole rather than being copied, where
    // their strings hold little more than them; the length kept in a node
    // whose word moved in, and in one whose length does not fit 32 bits.
    static constexpr std::size_t moved_in = std::size_t{64} << 10;
    static constexpr std::uint32_t kept_whole = UINT32_MAX;
    // Walks that run at once in find_absent().
    static constexpr std::size_t lanes = 64;

    std::size_t size() const noexcept { return size_; }

    // Sets absent[i] for each of the words that is not in the tree, and
    // leaves the others' alone. The walks run side by side, a level of
    // each in turn, the next node of each fetched while the others go on.
    void find_absent(const std::string* words, std::size_t count, bool* absent) const
    {
        if (!root_) {
            std::fill(absent, absent + count, true);
            return;
        }
        struct walk {
            probe w;
            std::uint32_t at;
            std::size_t which;
        };
        walk going[lanes];
        std::size_t next = 0;
        std::size_t active = 0;
        for (; active < lanes && next < count; ++active, ++next)
            going[active] = {probe(words[next]), root_, next};
        while (active > 0) {
            for (std::size_t l = 0; l < active;) {
                walk& g = going[l];
                const node& at = nodes_[g.at];
                int c = compare(g.w, at);
                std::uint32_t to = c == 0 ? 0 : at.child[c > 0];
                if (to) {
                    g.at = to;
                    prefetch(&nodes_[to]);
                    ++l;
                    continue;
                }
                if (c != 0)
                    absent[g.which] = true;
                if (next < count) {
                    g = {probe(words[next]), root_, next};
                    ++next;
                    ++l;
                } else {
                    g = going[--active];
                }
            }
        }
    }

    // Whether the word is in the tree, by one walk. A level whose numbers
    // differ takes both children as the node is read and keeps one, so that
    // the next node's address waits on the comparison alone, not on a load
    // after it.
    bool contains(const std::string& word) const noexcept
    {
        const probe w(word);
        for (std::uint32_t at = root_; at;) {
            const node& n = nodes_[at];
            const std::uint32_t smaller = n.child[0];
            const std::uint32_t larger = n.child[1];
            if (w.key != n.key) [[likely]] {
                at = w.key > n.key ? larger : smaller;
                continue;
            }
            int c = compare(w, n);
            if (c == 0)
                return true;
            at = c > 0 ? larger : smaller;
        }
        return false;
    }

    // Adds the word when it is not there yet, and says whether it did. A
    // long word moves in; the others are copied, and stay as they were.
    bool insert(std::string& word)
    {
        // The path from the root, and the side taken at each node.
        std::uint32_t path[most_height];
        bool side[most_height];
        std::size_t depth = 0;
        const probe w(word);
        for (std::uint32_t at = root_; at;) {
            int c = compare(w, nodes_[at]);
            if (c == 0)
                return false;
            path[depth] = at;
            side[depth] = c > 0;
            at = nodes_[at].child[c > 0];
            ++depth;
        }
        std::uint32_t fresh = make(word, w.key);
        ++size_;
        if (depth == 0) {
            root_ = fresh;
            return true;
        }
        nodes_[path[depth - 1]].child[side[depth - 1]] = fresh;
        // Back up the path: each node's side grew by one level, until one
        // that was heavy on the other side evens out or one heavy on this
        // side turns.
        for (std::size_t d = depth; d-- > 0;) {
            node& p = nodes_[path[d]];
            std::int8_t grew = side[d] ? 1 : -1;
            if (p.balance == 0) {
                p.balance = grew;
                continue;
            }
            if (p.balance != grew) {
                p.balance = 0;
                break;
            }
            std::uint32_t top = turn(path[d], side[d]);
            if (d == 0)
                root_ = top;
            else
                nodes_[path[d - 1]].child[side[d - 1]] = top;
            break;
        }
        return true;
    }

    // For looking the tree over: the root, a node, a node's word.
    std::uint32_t root() const noexcept { return root_; }
    const node& operator[](std::uint32_t i) const noexcept { return nodes_[i]; }
    static std::string word_of(const node& n)
    {
        std::size_t length = n.length == kept_whole ? n.whole->size() : n.length;
        std::string word(length, '\0');
        for (std::size_t i = 0; i < std::min<std::size_t>(length, 8); ++i)
            word[i] = static_cast<char>(n.key >> (56 - 8 * i));
        std::string_view more = rest_of(n);
        if (!more.empty())
            std::memcpy(word.data() + 8, more.data(), more.size());
        return word;
    }

    // An AVL tree of h levels holds at least F(h + 2) - 1 nodes, F being
    // Fibonacci's numbers: 46 levels take more than 2^31.
    static constexpr std::size_t most_height = 46;

private:
    // A word as a walk compares it: its first 8 bytes as a node holds them.
    struct probe {
        probe() = default;
        explicit probe(const std::string& word) : bytes(word.data()), length(word.size())
        {
            if (length >= 8)
                key = io::detail::load_ordered<std::uint64_t>(bytes);
            else if (length > 0)
                key = io::detail::load_tail(bytes, length);
        }
        const char* bytes = nullptr;
        std::size_t length = 0;
        std::uint64_t key = 0;
    };

    static std::string_view rest_of(const node& n)
    {
        if (n.length == kept_whole)
            return {n.whole->data() + 8, n.whole->size() - 8};
        return n.length > 8 ? std::string_view(n.rest, n.length - 8) : std::string_view();
    }

    // Below 0, 0 or above 0 as w comes before n's word, is it, or comes after.
    static int compare(const probe& w, const node& n) noexcept
    {
        if (w.key != n.key)
            return w.key < n.key ? -1 : 1;
        std::size_t length = n.length;
        if (w.length <= 8 || length <= 8)
            return (w.length > length) - (w.length < length);
        std::string_view more = rest_of(n);
        length = more.size() + 8;
        int c = compare_bytes(w.bytes + 8, more.data(), std::min(w.length, length) - 8);
        return c != 0 ? c : (w.length > length) - (w.length < length);
    }

    // memcmp's sign for k bytes, k of at least 1: from 8 to 16 of them as
    // two numbers that overlap, with no call.
    static int compare_bytes(const char* p, const char* q, std::size_t k) noexcept
    {
        if (k < 8 || k > 16)
            return std::memcmp(p, q, k);
        using io::detail::load_ordered;
        std::uint64_t x = load_ordered<std::uint64_t>(p);
        std::uint64_t y = load_ordered<std::uint64_t>(q);
        if (x == y) {
            x = load_ordered<std::uint64_t>(p + k - 8);
            y = load_ordered<std::uint64_t>(q + k - 8);
        }
        return (x > y) - (x < y);
    }

    static void prefetch(const void* p) noexcept
    {
#if defined(__GNUC__)
        __builtin_prefetch(p);
#else
        (void)p;
#endif
    }

    std::uint32_t make(std::string& word, std::uint64_t key)
    {
        std::uint32_t i = nodes_.make();
        node& n = nodes_[i];
        n.key = key;
        const std::size_t size = word.size();
        // A string that holds much more than its word is left to be reused.
        if (size >= kept_whole || (size >= moved_in && word.capacity() - size <= size / 4)) {
            n.whole = &nodes_.keep(std::move(word));
            n.length = kept_whole;
        } else {
            n.length = static_cast<std::uint32_t>(size);
            if (size > 8) {
                char* to = nodes_.bytes(size - 8);
                std::memcpy(to, word.data() + 8, size - 8);
                n.rest = to;
            }
        }
        return i;
    }

    // The subtree at x is two levels taller on `side` than on the other,
    // after an insertion on that side: turned, it is as tall as it was
    // before. Returns its new top.
    std::uint32_t turn(std::uint32_t x, bool side) noexcept
    {
        const std::int8_t heavy = side ? 1 : -1;
        node& a = nodes_[x];
        std::uint32_t y = a.child[side];
        node& b = nodes_[y];
        if (b.balance == heavy) {
            a.child[side] = b.child[!side];
            b.child[!side] = x;
            a.balance = b.balance = 0;
            return y;
        }
        std::uint32_t z = b.child[!side];
        node& c = nodes_[z];
        b.child[!side] = c.child[side];
        a.child[side] = c.child[!side];
        c.child[side] = y;
        c.child[!side] = x;
        const std::int8_t light = side ? -1 : 1;
        a.balance = c.balance == heavy ? light : std::int8_t{0};
        b.balance = c.balance == light ? heavy : std::int8_t{0};
        c.balance = 0;
        return z;
    }

    node_store<node> nodes_;
    std::uint32_t root_ = 0;
    std::size_t size_ = 0;
};

#endif
