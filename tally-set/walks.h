// The walks down tally-set's tree: one word's, in lock step, interleaved; the ways down they find.
#ifndef TALLY_SET_WALKS_H
#define TALLY_SET_WALKS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "compare.h"
#include "head.h"
#include "node.h"
#include "tuning.h"

namespace tally_set {

// An AVL tree of h levels holds at least F(h + 2) - 1 nodes, F being
// Fibonacci's numbers: 46 levels take more than 2^31.
inline constexpr std::size_t most_height = 46;

// A word's way down from the root to where it would go: the nodes on it
// and the side taken at each; a depth of 0 for none.
struct way {
    std::uint32_t depth = 0;
    std::uint64_t sides = 0;  // bit d: the larger side at node[d]
    std::uint32_t node[most_height];
};
static_assert(most_height <= 64);

// Each walk reads a tree t through t.nodes(), its nodes from node 0 on;
// t.root(); t.height(), its levels from the root to the deepest node; and
// t.head(), its shared_head. The tree itself is passed, not a copy of
// those, so that a walk reads each where it needs it, as the tree's own
// member would.

// Whether the way's links are all as they were when it was found: its
// first node the root, each next node the child on its side, and the last
// node's child on its side none. Where they are, no word has been put on
// it nor rotated about it since.
template <class Tree>
inline bool still_holds(const Tree& t, const way& f) noexcept
{
    if (f.depth == 0 || f.node[0] != t.root())
        return false;
    bool holds = true;
    for (std::size_t d = 0; d < f.depth; ++d) {
        const std::uint32_t next = d + 1 < f.depth ? f.node[d + 1] : 0;
        holds &= t.nodes()[f.node[d]].child[f.sides >> d & 1] == next;
    }
    return holds;
}

// A plain walk from node `from` down, the head being `head` bytes long. A
// level whose prefixes differ reads both children with the node and keeps
// one by a mask, so that the next node's address waits on the comparison
// alone: not on a load after it, nor on a branch. GCC makes a branch of a
// choice here, which goes either way at random. Such walks follow descents
// whose word shares its prefix with a later one (held_at): one word in
// seven over 10 000 of 8-16 bytes, where the mask takes 0.96 of the
// branch's time.
template <class Tree>
inline bool walk(const Tree& t, const probe& w, std::size_t head, std::uint32_t from) noexcept
{
    for (std::uint32_t at = from; at;) {
        const node& n = t.nodes()[at];
        const std::uint32_t smaller = n.child[0];
        const std::uint32_t larger = n.child[1];
        if (w.prefix != n.prefix) [[likely]] {
            const std::uint32_t keep = 0u - static_cast<std::uint32_t>(w.prefix > n.prefix);
            at = smaller ^ ((smaller ^ larger) & keep);
            continue;
        }
        int c = compare(w, n, head);
        if (c == 0)
            return true;
        at = c > 0 ? larger : smaller;
    }
    return false;
}

// One level of a branch-free descent, which takes the tree's height in
// levels for every word, so that no branch waits on where its path ends:
// each goes to the larger side where the word's prefix is at least the
// node's, and notes that node. Past the end of a shorter path it goes on
// through node 0 (see node::none), which it never notes.
struct descent {
    std::uint32_t at;
    std::uint32_t noted[2];  // [1]: the last node noted, 0 for none
    void step(const node* nodes, std::uint64_t prefix) noexcept
    {
        const node& n = nodes[at];
        const std::uint32_t smaller = n.child[0];
        const std::uint32_t larger = n.child[1];
        const bool right = prefix >= n.prefix;
        noted[right] = at;  // a store, where a choice would be a branch
        at = right ? larger : smaller;
    }
};

// Whether w is in the tree, its descent done. The last node noted, n, is
// the last in order whose prefix is at most w's: w is there if it is
// anywhere, unless it comes before n's word of the same prefix. Then it is
// among the words of that prefix before n's, which all lie under the
// highest node of that prefix on the way down: under n's smaller child,
// where a walk from that child finds it, or above n, where a walk from the
// root does. The first is the shorter, and over words read again it is the
// likelier; an absent word of that prefix takes both. Over 10 000 words of
// 8-16 bytes, one word in seven shares its prefix with a later one, and
// the first walk took 0.94 of the time of the second alone. A word of node
// 0's prefix walks alone.
template <class Tree>
inline bool held_at(const Tree& t, const descent& d, const probe& w, std::size_t head) noexcept
{
    const node& n = t.nodes()[d.noted[1]];
    if (w.prefix == node::none_prefix) [[unlikely]]
        return walk(t, w, head, t.root());
    if (n.prefix != w.prefix)
        return false;
    const int c = compare(w, n, head);
    if (c >= 0)
        return c == 0;
    const std::uint32_t smaller = n.child[0];
    return (smaller && walk(t, w, head, smaller)) || walk(t, w, head, t.root());
}

// One word's descent, the head being `head` bytes long. The root's word is
// compared first, so that a tree of one word, or the word at its top, takes
// no more.
template <class Tree>
inline bool descend(const Tree& t, const probe& w, std::size_t head) noexcept
{
    if (!t.root())
        return false;
    const node& top = t.nodes()[t.root()];
    if (w.prefix == top.prefix && compare(w, top, head) == 0)
        return true;
    descent d{t.root(), {0, 0}};
    for (std::uint32_t h = t.height(); h > 0; --h)
        d.step(t.nodes(), w.prefix);
    return held_at(t, d, w, head);
}

// The descents of a small tree, lock_step at a time in lock step: each
// level takes one step of every one. A descent with no word of its own, or
// one whose word does not begin with the head, goes on with the rest, for
// nothing. Sets absent[i] for each word not in the tree. A tree with no
// head (`headed` false) takes a walk of its own, without the head's checks:
// over 20 M words from 10 short ones, 11 % fewer instructions, and 0.91 of
// the time. Out of line: inlined into the program's reading loop, as GCC
// did, it made that loop take 1.03 to 1.05 of its time where each word
// goes in alone (one word repeated).
template <bool headed, class Tree>
[[gnu::noinline]] inline void walk_lock_step(const Tree& t, const std::string* words,
                                             std::size_t count, bool* absent)
{
    constexpr std::size_t width = limits::lock_step;
    const std::size_t head = headed ? t.head().size : 0;
    const node* const nodes = t.nodes();
    for (std::size_t i = 0; i < count; i += width) {
        const std::size_t m = std::min(width, count - i);
        bool outside[width];
        std::uint64_t prefix[width];
        descent d[width];
        for (std::size_t j = 0; j < width; ++j) {
            outside[j] = j >= m || (headed && !t.head().begins(words[i + j]));
            prefix[j] = 0;
            // Of a group, only the last word was read just now: its load
            // waits for the word's store (see probe).
            if (!outside[j])
                prefix[j] = headed ? probe(words[i + j], head).prefix
                                   : probe::whole(words[i + j]).prefix;
            d[j] = {t.root(), {0, 0}};
        }
        for (std::uint32_t h = t.height(); h > 0; --h)
            for (std::size_t j = 0; j < width; ++j)
                d[j].step(nodes, prefix[j]);
        for (std::size_t j = 0; j < m; ++j) {
            const std::string& word = words[i + j];
            if ((headed && outside[j]) ||
                !held_at(t, d[j], probe(word.data() + head, word.size() - head, prefix[j]), head))
                absent[i + j] = true;
        }
    }
}

inline void prefetch(const void* p) noexcept
{
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// The interleaved walks of a larger tree, up to limits::interleaved at a
// time: each level of one walk reads its node and prefetches the next,
// then the next walk goes on, so that the cache misses of all of
// them are in flight together. A walk that ends starts on the next word.
// Without `ways`, sets absent[i] for each word not in the tree; with it,
// finds the way down of each word marked absent. A word that does not
// begin with the head, where there is one (`headed`), is absent at once,
// and has no way.
template <bool headed, bool ways, class Tree>
inline void walk_interleaved(const Tree& t, const std::string* words, std::size_t count,
                             bool* absent, way* found)
{
    constexpr std::size_t width = limits::interleaved;
    // The walks' state as a structure of arrays: a level reads a walk's
    // prefix and node where they sit, and its word only where the prefixes
    // are the same.
    std::uint64_t prefix[width];
    const node* at[width];  // where each walk is
    std::size_t which[width];
    // A copy of the nodes' address, which no store to the walks' state can
    // alias, so that it stays in a register.
    const node* const nodes = t.nodes();
    std::size_t next = 0;
    std::size_t active = 0;
    const std::size_t head = headed ? t.head().size : 0;
    const auto skip_outside = [&] {
        if constexpr (ways)
            while (next < count && (!absent[next] || (headed && !t.head().begins(words[next]))))
                ++next;
        else if constexpr (headed)
            while (next < count && !t.head().begins(words[next]))
                absent[next++] = true;
    };
    // Starts walk l on the next word, where there is one.
    const auto start = [&](std::size_t l) {
        skip_outside();
        if (next == count)
            return false;
        prefix[l] = headed ? probe(words[next], head).prefix : probe::whole(words[next]).prefix;
        at[l] = nodes + t.root();
        which[l] = next++;
        if constexpr (ways)
            found[which[l]].sides = 0;
        return true;
    };
    while (active < width && start(active))
        ++active;
    while (active > 0) {
        for (std::size_t l = 0; l < active;) {
            const node& n = *at[l];
            const std::uint64_t p = prefix[l];
            bool larger = p > n.prefix;
            std::uint32_t to = n.child[larger];
            int c = 1;
            if (p == n.prefix) [[unlikely]] {
                const std::string& word = words[which[l]];
                c = compare(probe(word.data() + head, word.size() - head, p), n, head);
                larger = c > 0;
                to = c == 0 ? 0 : n.child[larger];
            }
            if constexpr (ways) {
                way& f = found[which[l]];
                f.node[f.depth] = static_cast<std::uint32_t>(at[l] - nodes);
                f.sides |= std::uint64_t{larger} << f.depth;
                ++f.depth;
            }
            if (to) {
                at[l] = nodes + to;
                prefetch(at[l]);
                ++l;
                continue;
            }
            if (!ways && c != 0)
                absent[which[l]] = true;
            if (start(l)) {
                ++l;
                continue;
            }
            // None is left: the last walk takes l's place.
            --active;
            prefix[l] = prefix[active];
            at[l] = at[active];
            which[l] = which[active];
        }
    }
}

}  // namespace tally_set

#endif
