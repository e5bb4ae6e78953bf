// tally-set's ordered set: an insert-only AVL tree of words in word order,
// in nodes of 32 bytes, walked by many words at once.
#ifndef TALLY_SET_WORD_TREE_H
#define TALLY_SET_WORD_TREE_H

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "node_store.h"
#include "words.h"

// Each node holds one word: 8 of its bytes as a number whose order is
// theirs (the first byte most significant, the bytes past the word's end
// zero), so that most levels of a walk are decided by one comparison of
// numbers; its length; and where its bytes after the first 8 are. Those 8
// bytes start at `from`, a count of leading bytes that every word of the
// node's subtree shares: the words between its nearest smaller and nearest
// larger ancestor share as many as those two do, and a walk that reaches
// the node is such a word. So the walk compares from there, and words that
// share a long head still part at one number, with no look at the bytes
// kept elsewhere. Where they share fewer than `shared_head` bytes, `from`
// is 0, and then a word of at most 8 bytes is all in the node. After a
// turn, a node's `from` may be fewer bytes than its subtree now shares,
// never more. Two words whose numbers are equal agree in their first
// min(from + 8, length) bytes, and the shorter one's padding is zero: if
// either is that short, their lengths decide (a proper prefix first); else
// the bytes after those, then the lengths.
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
        std::uint16_t from = 0;           // where the number's bytes start
    };
    static_assert(sizeof(node) == 32);

    // Words at least this long move in whole rather than being copied, where
    // their strings hold little more than them; the length kept in a node
    // whose word moved in, and in one whose length does not fit 32 bits.
    static constexpr std::size_t moved_in = std::size_t{64} << 10;
    static constexpr std::uint32_t kept_whole = UINT32_MAX;
    // Walks that run at once in find_absent().
    static constexpr std::size_t lanes = 32;
    // A node's number starts past the bytes that its subtree shares when
    // they are at least this many, and at the word's start otherwise.
    static constexpr std::size_t shared_head = 16;
    static constexpr std::size_t most_from = UINT16_MAX;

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

    // Whether the word is in the tree, by one walk.
    bool contains(const std::string& word) const noexcept
    {
        const probe w(word);
        for (std::uint32_t at = root_; at;) {
            int c = compare(w, nodes_[at]);
            if (c == 0)
                return true;
            at = nodes_[at].child[c > 0];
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
        // The word's nearest smaller and nearest larger ancestor; 0 for none.
        std::uint32_t near[2] = {0, 0};
        for (std::uint32_t at = root_; at;) {
            int c = compare(w, nodes_[at]);
            if (c == 0)
                return false;
            near[c < 0] = at;
            path[depth] = at;
            side[depth] = c > 0;
            at = nodes_[at].child[c > 0];
            ++depth;
        }
        // The bytes that the word shares with both.
        std::size_t from = 0;
        if (near[0] && near[1]) {
            std::size_t below = 0;
            std::size_t above = 0;
            compare(w, nodes_[near[0]], &below);
            compare(w, nodes_[near[1]], &above);
            from = std::min(below, above);
        }
        from = from < shared_head ? 0 : std::min(from, most_from);
        std::uint32_t fresh = make(word, w, from);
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
    // The node's word, its first n.from bytes those of `head`: a word of
    // one of its nearest smaller and larger ancestors.
    static std::string word_of(const node& n, std::string_view head = {})
    {
        const std::size_t length = length_of(n);
        const std::string_view more = rest_of(n);
        std::string word(length, '\0');
        for (std::size_t i = 0; i < length; ++i)
            if (i < n.from)
                word[i] = i < head.size() ? head[i] : '\0';
            else if (i < n.from + std::size_t{8})
                word[i] = static_cast<char>(n.key >> (56 - 8 * (i - n.from)));
            else
                word[i] = more[i - 8];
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
        // The word's 8 bytes from byte `from` on, as a node's number holds them.
        std::uint64_t at(std::size_t from) const noexcept
        {
            if (from == 0)
                return key;
            if (length >= from + 8)
                return io::detail::load_ordered<std::uint64_t>(bytes + from);
            return length > from ? io::detail::load_tail(bytes + from, length - from) : 0;
        }

        const char* bytes = nullptr;
        std::size_t length = 0;
        std::uint64_t key = 0;
    };

    static std::size_t length_of(const node& n) noexcept
    {
        return n.length == kept_whole ? n.whole->size() : n.length;
    }

    static std::string_view rest_of(const node& n)
    {
        if (n.length == kept_whole)
            return {n.whole->data() + 8, n.whole->size() - 8};
        return n.length > 8 ? std::string_view(n.rest, n.length - 8) : std::string_view();
    }

    // Below 0, 0 or above 0 as w comes before n's word, is it, or comes
    // after; w shares n's first n.from bytes. Where `same` is given, it is
    // set to the count of leading bytes that the two share.
    static int compare(const probe& w, const node& n, std::size_t* same = nullptr) noexcept
    {
        const std::uint64_t key = w.at(n.from);
        if (key != n.key) {
            if (same) {
                const std::size_t parted = n.from + std::countl_zero(key ^ n.key) / 8;
                *same = std::min({parted, w.length, length_of(n)});
            }
            return key < n.key ? -1 : 1;
        }
        const std::size_t past = n.from + std::size_t{8};
        const std::size_t length = length_of(n);
        const std::size_t shorter = std::min(w.length, length);
        int c = 0;
        if (shorter > past) {
            const char* p = w.bytes + past;
            const char* q = rest_of(n).data() + (past - 8);
            if (same) {
                std::size_t i = 0;
                while (i < shorter - past && p[i] == q[i])
                    ++i;
                *same = past + i;
                if (i < shorter - past)
                    return static_cast<unsigned char>(p[i]) < static_cast<unsigned char>(q[i]) ? -1 : 1;
                return (w.length > length) - (w.length < length);
            }
            c = compare_bytes(p, q, shorter - past);
        }
        if (same)
            *same = shorter;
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

    std::uint32_t make(std::string& word, const probe& w, std::size_t from)
    {
        std::uint32_t i = nodes_.make();
        node& n = nodes_[i];
        n.key = w.at(from);
        n.from = static_cast<std::uint16_t>(from);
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
            start_at(b, a);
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
        start_at(c, a);
        return z;
    }

    // x has taken top's place, one of its nearest ancestors before: x's
    // subtree is now top's, and so is where its number starts. x shares
    // top's bytes before x.from, and top's number holds those from top.from.
    static void start_at(node& x, const node& top) noexcept
    {
        if (x.from == top.from)
            return;
        const std::string_view more = rest_of(x);
        const std::size_t length = length_of(x);
        std::uint64_t key = 0;
        for (std::size_t p = top.from; p < top.from + std::size_t{8}; ++p) {
            std::uint64_t byte = 0;
            if (p < x.from)
                byte = top.key >> (56 - 8 * (p - top.from)) & 0xff;
            else if (p < x.from + std::size_t{8})
                byte = x.key >> (56 - 8 * (p - x.from)) & 0xff;
            else if (p < length)
                byte = static_cast<unsigned char>(more[p - 8]);
            key = key << 8 | byte;
        }
        x.key = key;
        x.from = top.from;
    }

    node_store<node> nodes_;
    std::uint32_t root_ = 0;
    std::size_t size_ = 0;
};

#endif
