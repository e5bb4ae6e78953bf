// tally-set's ordered set: an insert-only AVL tree of words, its head, and the choice of walks.
//
// Layout
// ------
// Each word of the tree is one node of 32 bytes (node.h): its prefix, the
// first 8 bytes of the word read as a big-endian number, bytes past a
// shorter word's end zero; its length; where the bytes after the first 8
// are; the numbers of its two children; its balance. The word "tally-set"
// has the prefix 0x74616c6c792d7365 ("tally-se") and one byte more, "t",
// in the store; "cat" has 0x6361740000000000 and no more. Prefixes are
// ordered as the words' first 8 bytes are, so most levels of a walk are
// decided by comparing two numbers; "cat" and "cat\0" share a prefix, and
// their lengths decide.
//
// Nodes live in the store (node_store.h), numbered from 1 in one stretch
// of memory: a child is a 32-bit number, not a pointer, which leaves room
// for the rest in 32 bytes. Node 0 stands for no node. The bytes after the
// first 8 are packed in the store's blocks; a word of at least
// limits::moved_in bytes moves in whole, its string kept by the store.
//
// The head: where every word of the tree begins with the same bytes, as the
// paths under one folder or the addresses of one site do, those bytes are
// kept once, and a node holds its word's tail, the bytes after the head, as
// above. The first word sets the head, up to limits::head_most bytes of it;
// "/usr/share/doc/a" sets all 16 bytes, and "/usr/share/doc/b" after it
// shortens the head to the 15 they share, the first node's tail becoming
// "a". A word that shares fewer than limits::least_head bytes with the head
// leaves none, as does one after limits::most_shortenings shortenings.
//
// Invariants
// ----------
// - Order: every node's smaller subtree holds words that come before its
//   own, its larger one words after, in the order of words: by prefix, then
//   by the bytes after the first 8, then by length (compare.h).
// - Balance: AVL, each node's balance the height of its larger subtree less
//   that of its smaller, -1, 0 or +1; a tree of 2^31 nodes is at most
//   most_height levels tall. height_ is the number of levels.
// - Node 0 is node::none(): the largest prefix and no children. The store
//   makes it so before any other node, and nothing writes to it.
// - The head: every word of the tree begins with it, and each node's
//   prefix, length and bytes are those of the word's tail after it.
//   Shortening the head moves no word's place: the tree's shape stays.
//
// Walks
// -----
// find_absent() looks a batch of words up before any of them is inserted
// (walks.h):
// - In a small tree (at most limits::small nodes, which fit the second
//   level of cache), limits::lock_step words go in lock step, each by a
//   branch-free descent: exactly height_ levels, each going to the larger
//   side where the word's prefix is at least the node's and noting that
//   node. The last node noted is the one to compare with; a path that ends
//   sooner goes on through node 0, whose prefix no word's is at least (a
//   word of that very prefix, eight bytes 0xff, walks alone).
//   In the tree below, of 3 levels, with one-letter prefixes:
/*
              m
            /   \
           f     t
          / \   /
         c   h p
*/
//   "h" goes m (h < m), f (h >= f, noted), h (h >= h, noted): "h" is found
//   at the last node noted. "g" goes m, f (noted), h (g < h): f's prefix
//   is not g's, so "g" is absent. "w" goes m (noted), t (noted), then, t
//   having no larger child, node 0 (w < none): t is compared, and "w" is
//   absent. Had node 0 the prefix 0, a descent through it would note it:
//   "t", whose path ends a level short, would be taken for absent.
//   A word that comes before the noted node's word of the same prefix is
//   looked for by a walk from that node's smaller child, then from the root
//   (held_at in walks.h).
// - In a larger tree, up to limits::interleaved walks are interleaved: each
//   level of one walk prefetches its next node, and the other walks go on
//   while it comes in, so that the cache misses of a whole batch overlap.
// find_ways() walks again in the same way, for the words found absent, and
// keeps each one's way down, so that its insertion need not walk again
// while no insertion before it changed that way.
// A single word, as in a tiny tree, takes one branch-free descent
// (contains()).
#ifndef TALLY_SET_WORD_TREE_H
#define TALLY_SET_WORD_TREE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "compare.h"
#include "head.h"
#include "io.h"
#include "node.h"
#include "node_store.h"
#include "tuning.h"
#include "walks.h"

namespace tally_set {

// Ends the program with "tally-set: out of memory" and status 1.
[[noreturn]] inline void out_of_memory()
{
    io::fail("out of memory");
}

// The store of the tree's nodes, which ends the program when memory runs out.
using store = node_store<node, out_of_memory>;

}  // namespace tally_set

class word_tree {
public:
    using node = tally_set::node;
    using way = tally_set::way;

    std::size_t size() const noexcept { return size_; }

    // Sets absent[i] for each of the words that is not in the tree, and
    // leaves the others' alone.
    void find_absent(const std::string* words, std::size_t count, bool* absent) const
    {
        using tally_set::walk_interleaved;
        using tally_set::walk_lock_step;
        if (!root_)
            std::fill(absent, absent + count, true);
        else if (size_ <= tally_set::limits::small && head_.size == 0)
            walk_lock_step<false>(*this, words, count, absent);
        else if (size_ <= tally_set::limits::small)
            walk_lock_step<true>(*this, words, count, absent);
        else if (head_.size == 0)
            walk_interleaved<false, false>(*this, words, count, absent, nullptr);
        else
            walk_interleaved<true, false>(*this, words, count, absent, nullptr);
    }

    // The ways down of the words marked absent, in a tree past
    // limits::small: each word's to where it would go, found before any of
    // them is inserted, and none for the others. Says whether it found
    // them: not in a smaller tree, nor for fewer than limits::few_ways
    // words, which are inserted by walks of their own.
    bool find_ways(const std::string* words, std::size_t count, bool* absent, way* ways) const
    {
        using tally_set::walk_interleaved;
        if (size_ <= tally_set::limits::small ||
            static_cast<std::size_t>(std::count(absent, absent + count, true)) <
                tally_set::limits::few_ways)
            return false;
        for (std::size_t i = 0; i < count; ++i)
            ways[i].depth = 0;
        if (head_.size == 0)
            walk_interleaved<false, true>(*this, words, count, absent, ways);
        else
            walk_interleaved<true, true>(*this, words, count, absent, ways);
        return true;
    }

    // Whether the word is in the tree, by one branch-free descent.
    bool contains(const std::string& word) const noexcept
    {
        using tally_set::descend;
        if (head_.size == 0)
            return descend(*this, probe(word, 0), 0);
        return head_.begins(word) && descend(*this, probe(word, head_.size), head_.size);
    }

    // Adds the word when it is not there yet, and says whether it did. A
    // long word moves in; the others are copied, and stay as they were.
    // Where the way that find_ways() found for the word is given, and every
    // link on it is as it was, it is still the word's way down, and its
    // nodes are looked at all at once, not each after the one above.
    bool insert(std::string& word, const way* found = nullptr)
    {
        using tally_set::most_height;
        // The path from the root, and the side taken at each node.
        std::uint32_t path[most_height];
        bool side[most_height];
        std::size_t depth = 0;
        if (size_ == 0 && word.size() >= tally_set::limits::least_head) {
            head_.size = std::min(word.size(), tally_set::limits::head_most);
            std::memcpy(head_.bytes, word.data(), head_.size);
        }
        if (!head_.begins(word))
            shorten_head(word);
        const probe w(word, head_.size);
        if (found && tally_set::still_holds(*this, *found)) {
            depth = found->depth;
            for (std::size_t d = 0; d < depth; ++d) {
                path[d] = found->node[d];
                side[d] = (found->sides >> d & 1) != 0;
            }
        }
        // The side is taken from the prefixes, with no branch on it, where
        // they differ: a new word's way down is not to be guessed.
        for (std::uint32_t at = depth ? 0 : root_; at;) {
            const node& n = nodes_[at];
            bool larger = w.prefix > n.prefix;
            if (w.prefix == n.prefix) [[unlikely]] {
                const int c = tally_set::compare(w, n, head_.size);
                if (c == 0)
                    return false;
                larger = c > 0;
            }
            path[depth] = at;
            side[depth] = larger;
            at = n.child[larger];
            ++depth;
        }
        std::uint32_t fresh = make(word, w);
        ++size_;
        if (depth == 0) {
            root_ = fresh;
            height_ = 1;
            return true;
        }
        nodes_[path[depth - 1]].child[side[depth - 1]] = fresh;
        // Back up the path: each node's side grew by one level, until one
        // that was heavy on the other side evens out or one heavy on this
        // side is rotated.
        for (std::size_t d = depth; d-- > 0;) {
            node& p = nodes_[path[d]];
            std::int8_t grew = side[d] ? 1 : -1;
            if (p.balance == 0) {
                p.balance = grew;
                height_ += d == 0;  // the whole tree grew
                continue;
            }
            if (p.balance != grew) {
                p.balance = 0;
                break;
            }
            std::uint32_t top = rotate(path[d], side[d]);
            if (d == 0)
                root_ = top;
            else
                nodes_[path[d - 1]].child[side[d - 1]] = top;
            break;
        }
        return true;
    }

    // For the walks, and for looking the tree over: the root, its height,
    // its nodes from node 0 on, its head, a node, a node's word.
    std::uint32_t root() const noexcept { return root_; }
    std::uint32_t height() const noexcept { return height_; }
    const node* nodes() const noexcept { return &nodes_[0]; }
    const tally_set::shared_head& head() const noexcept { return head_; }
    const node& operator[](std::uint32_t i) const noexcept { return nodes_[i]; }
    std::string word_of(const node& n) const
    {
        if (n.length == tally_set::kept_whole)
            return *n.whole;
        std::string word(head_.bytes, head_.size);
        word.append(tail_of(n));
        return word;
    }

private:
    using probe = tally_set::probe;

    // The tail of a node's word.
    std::string tail_of(const node& n) const
    {
        using tally_set::kept_whole;
        std::size_t length = n.length == kept_whole ? n.whole->size() - head_.size : n.length;
        std::string tail(length, '\0');
        for (std::size_t i = 0; i < std::min<std::size_t>(length, 8); ++i)
            tail[i] = static_cast<char>(n.prefix >> (56 - 8 * i));
        std::string_view more = tally_set::rest_of(n, head_.size);
        if (!more.empty())
            std::memcpy(tail.data() + 8, more.data(), more.size());
        return tail;
    }

    std::uint32_t make(std::string& word, const probe& w)
    {
        using tally_set::kept_whole;
        std::uint32_t i = nodes_.make();
        node& n = nodes_[i];
        n.prefix = w.prefix;
        const std::size_t size = word.size();
        // A string that holds much more than its word is left to be reused.
        // A copied tail is shorter than kept_whole, and stays so as the
        // head gives it back the bytes that the word has beyond it.
        if (size >= kept_whole ||
            (size >= tally_set::limits::moved_in && word.capacity() - size <= size / 4))
            keep_whole(n, std::move(word));
        else
            set_tail(n, {w.bytes, w.length}, {});
        return i;
    }

    void keep_whole(node& n, std::string&& word)
    {
        n.whole = &nodes_.keep(std::move(word));
        n.length = tally_set::kept_whole;
    }

    // A node's tail, `first` then `then`, of at most kept_whole - 1 bytes:
    // what follows its first 8 bytes, which `first` holds (or all of a
    // shorter tail), copied in.
    void set_tail(node& n, std::string_view first, std::string_view then)
    {
        const std::size_t length = first.size() + then.size();
        n.length = static_cast<std::uint32_t>(length);
        if (length > 8) {
            char* to = nodes_.bytes(length - 8);
            std::memcpy(to, first.data() + 8, first.size() - 8);
            if (!then.empty())
                std::memcpy(to + first.size() - 8, then.data(), then.size());
            n.rest = to;
        }
    }

    // Shortens the head to the bytes it shares with a word that does not
    // begin with it, or, after most_shortenings, to nothing; every node's
    // tail takes in the bytes the head gives up, copied anew, and its
    // prefix is made again. The old copies are let go: what the words take
    // stays what it would have been with the shorter head from the start.
    // No tail is put together on its own: the only memory taken is the
    // store's, which ends the program when there is none.
    void shorten_head(const std::string& word)
    {
        using tally_set::limits::head_most;
        std::size_t kept = 0;
        if (++shortened_ <= tally_set::limits::most_shortenings)
            while (kept < head_.size && kept < word.size() && head_.bytes[kept] == word[kept])
                ++kept;
        if (kept < tally_set::limits::least_head)
            kept = 0;
        // A node's new tail is the bytes given up, then its old tail: its
        // first 8 bytes, from its prefix, and the rest where they are.
        const std::size_t given_up = head_.size - kept;
        char front[head_most + 8];
        std::memcpy(front, head_.bytes + kept, given_up);
        const auto old = nodes_.start_over();
        for (std::uint32_t i = 1; i <= size_; ++i) {
            node& n = nodes_[i];
            if (n.length == tally_set::kept_whole) {
                n.prefix = io::detail::load_ordered<std::uint64_t>(n.whole->data() + kept);
                continue;
            }
            const std::size_t first = std::min<std::size_t>(n.length, 8);
            for (std::size_t b = 0; b < first; ++b)
                front[given_up + b] = static_cast<char>(n.prefix >> (56 - 8 * b));
            const std::string_view start(front, given_up + first);
            n.prefix = io::detail::load_tail(front, std::min<std::size_t>(start.size(), 8));
            set_tail(n, start, tally_set::rest_of(n, head_.size));
        }
        tally_set::store::let_go(old);
        head_.size = kept;
    }

    // The subtree at x is two levels taller on `side` than on the other,
    // after an insertion on that side: rotated, it is as tall as it was
    // before the insertion, and in the same order. Returns its new top.
    // Drawn for `side` the larger (right) one, each node's balance in
    // brackets, each subtree's height under it, T1 being h tall; the
    // smaller side is the mirror image.
    //
    // A single rotation, where b leans the same way as a:
    /*
              a [+2]                       b [0]
             / \                          / \
           T1   b [+1]       =>      [0] a   T3
           h   / \                      / \  h+1
             T2   T3                   T1  T2
             h    h+1                  h   h
    */
    // A double rotation, where b leans the other way: c, b's inner child,
    // goes up two levels, a and b become its children, and c's subtrees are
    // shared out between them, T2 to a and T3 to b:
    /*
              a [+2]                          c [0]
             / \                            /   \
           T1   b [-1]                      a     b
           h   / \            =>          / \   / \
              c   T4                     T1 T2 T3  T4
             / \  h                      h         h
           T2   T3
    */
    // T2 and T3 are h or h-1 tall, as c's balance says, and a and b take
    // their balances from them. c at +1: T2 is h-1, so a is one level
    // shorter on its larger side, -1, and b even. c at -1: T3 is h-1, so b
    // is one shorter on its smaller side, +1, and a even. c at 0: c is the
    // new node itself, h is 0 and T2 and T3 empty, and both are even.
    std::uint32_t rotate(std::uint32_t x, bool side) noexcept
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

    tally_set::store nodes_;
    std::uint32_t root_ = 0;
    std::size_t size_ = 0;
    std::uint32_t height_ = 0;  // levels from the root to the deepest node
    tally_set::shared_head head_;
    int shortened_ = 0;
};

#endif
