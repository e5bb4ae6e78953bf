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

#if __has_include(<unistd.h>)
#include <unistd.h>
#endif

#include "node_store.h"
#include "words.h"

#if defined(__SANITIZE_ADDRESS__)
#define TALLY_SET_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALLY_SET_ASAN 1
#endif
#endif
#if defined(TALLY_SET_ASAN) && defined(_LIBCPP_VERSION)
#define TALLY_SET_MARKED_STRINGS 1
#else
#define TALLY_SET_MARKED_STRINGS 0
#endif

// How many nodes of `size` bytes three quarters of the second level of
// cache holds: at least 8192, at most 131072.
inline std::size_t nodes_in_cache(std::size_t size)
{
    long bytes = 0;
#if defined(_SC_LEVEL2_CACHE_SIZE)
    bytes = ::sysconf(_SC_LEVEL2_CACHE_SIZE);
#endif
    const std::size_t most = bytes > 0 ? static_cast<std::size_t>(bytes) / 4 * 3 / size : 0;
    return std::clamp<std::size_t>(most, 8192, 131072);
}

// Each node holds one word: its first 8 bytes as a number whose order is
// theirs (the first byte most significant, the bytes past the word's end
// zero), so that most levels of a walk are decided by one comparison of
// numbers; its length; and where the rest of its bytes are. A word of at
// most 8 bytes is all in the node. Two words whose numbers are equal agree
// in their first min(8, length) bytes, and the shorter one's padding is
// zero: if either is that short, their lengths decide (a proper prefix
// first); else the bytes after the first 8, then the lengths.
//
// Where every word of the tree begins with the same bytes, as the paths
// under one folder or the addresses of one site do, those bytes, the
// head, are kept once: a node holds its word's tail, the bytes after the
// head, as above, so that its number is taken from where the words part.
// The first word sets the head, up to head_most bytes of it; a word that
// does not begin with it shortens it to the bytes they share, or to none
// when they share fewer than least_head, and every node's tail then takes
// in what the head gave up. A shorter head moves no word's place, so the
// tree's shape stays.
//
// Children are numbers of nodes in the store, not pointers: two 32-bit
// numbers leave room in 32 bytes for all the rest, where two 64-bit
// pointers would not.
class word_tree {
public:
    struct alignas(32) node {
        std::uint64_t key = 0;
        // The tail's bytes after its first 8, when there are any: copied
        // into the store, or, for a word moved in whole, its whole string.
        union {
            const char* rest = nullptr;
            const std::string* whole;
        };
        std::uint32_t child[2] = {0, 0};  // smaller, larger; 0 for none
        std::uint32_t length = 0;         // the tail's; `kept_whole` for a word moved in whole
        std::int8_t balance = 0;          // the larger side's height less the smaller's
    };
    static_assert(sizeof(node) == 32);

    // An AVL tree of h levels holds at least F(h + 2) - 1 nodes, F being
    // Fibonacci's numbers: 46 levels take more than 2^31.
    static constexpr std::size_t most_height = 46;

    // A word's way down from the root to where it would go: the nodes on
    // it and the side taken at each; a depth of 0 for none.
    struct way {
        std::uint32_t depth = 0;
        std::uint64_t sides = 0;  // bit d: the larger side at node[d]
        std::uint32_t node[most_height];
    };
    static_assert(most_height <= 64);

    // Words at least this long move in whole rather than being copied, where
    // their strings hold little more than them; the length kept in a node
    // whose word moved in, and in one whose length does not fit 32 bits.
    static constexpr std::size_t moved_in = std::size_t{64} << 10;
    static constexpr std::uint32_t kept_whole = UINT32_MAX;
    // Walks that run at once in find_absent() in a tree past `small`: a
    // whole batch of them, so that as many misses as the batch has words
    // are in flight, while the paths they bring in still fit the second
    // level of cache for the insertions after them.
    static constexpr std::size_t lanes = 256;
    // A tree of at most `small` nodes fits the second level of cache beside
    // the words' other bytes, its nodes in three quarters of it: 24576
    // nodes, 768 KiB, of 1 MiB. Its walks go `abreast` at a time, in lock
    // step, each to the tree's foot, with no fetching ahead: past the cache
    // they lose to walks side by side. Where the cache is smaller or its
    // size is not known, 8192 nodes, which fit the second level of most
    // machines.
    static inline const std::size_t small = nodes_in_cache(sizeof(node));
    static constexpr std::size_t abreast = 8;
    // The fewest words of a batch whose ways down find_ways() finds.
    static constexpr std::size_t few_ways = 16;
    // The longest head, and how many times it is shortened before it is
    // given up: each time, every node is made again.
    static constexpr std::size_t head_most = 64;
    static constexpr int most_shortenings = 4;
    // A shorter head is given up: the nodes' numbers part such words
    // already, and the head would cost each walk its check.
    static constexpr std::size_t least_head = 8;

    std::size_t size() const noexcept { return size_; }

    // Sets absent[i] for each of the words that is not in the tree, and
    // leaves the others' alone: abreast in a small tree, side by side in a
    // larger one.
    void find_absent(const std::string* words, std::size_t count, bool* absent) const
    {
        if (!root_)
            std::fill(absent, absent + count, true);
        else if (size_ <= small)
            walk_abreast(words, count, absent);
        else if (head_size_ == 0)
            walk_side_by_side<false, false>(words, count, absent, nullptr);
        else
            walk_side_by_side<true, false>(words, count, absent, nullptr);
    }

    // The ways down of the words marked absent, side by side, in a tree
    // past `small`: each word's to where it would go, found before any of
    // them is inserted, and none for the others. Says whether it found
    // them: not in a smaller tree, nor for a few words, whose walks would
    // go one by one.
    bool find_ways(const std::string* words, std::size_t count, bool* absent, way* ways) const
    {
        if (size_ <= small ||
            static_cast<std::size_t>(std::count(absent, absent + count, true)) < few_ways)
            return false;
        for (std::size_t i = 0; i < count; ++i)
            ways[i].depth = 0;
        if (head_size_ == 0)
            walk_side_by_side<false, true>(words, count, absent, ways);
        else
            walk_side_by_side<true, true>(words, count, absent, ways);
        return true;
    }

    // Whether the word is in the tree, by one walk to the tree's foot (see
    // foot).
    bool contains(const std::string& word) const noexcept
    {
        if (head_size_ == 0)
            return walk_to_foot(probe(word, 0), 0);
        return begins_with_head(word) && walk_to_foot(probe(word, head_size_), head_size_);
    }

    // Adds the word when it is not there yet, and says whether it did. A
    // long word moves in; the others are copied, and stay as they were.
    // Where the way that find_ways() found for the word is given, and every
    // link on it is as it was, it is still the word's way down, and its
    // nodes are looked at all at once, not each after the one above.
    bool insert(std::string& word, const way* found = nullptr)
    {
        // The path from the root, and the side taken at each node.
        std::uint32_t path[most_height];
        bool side[most_height];
        std::size_t depth = 0;
        if (size_ == 0 && word.size() >= least_head) {
            head_size_ = std::min(word.size(), head_most);
            std::memcpy(head_, word.data(), head_size_);
        }
        if (!begins_with_head(word))
            shorten_head(word);
        const probe w(word, head_size_);
        if (found && still_holds(*found)) {
            depth = found->depth;
            for (std::size_t d = 0; d < depth; ++d) {
                path[d] = found->node[d];
                side[d] = (found->sides >> d & 1) != 0;
            }
        }
        // The side is taken from the numbers, with no branch on it, where
        // they differ: a new word's way down is not to be guessed.
        for (std::uint32_t at = depth ? 0 : root_; at;) {
            const node& n = nodes_[at];
            bool larger = w.key > n.key;
            if (w.key == n.key) [[unlikely]] {
                const int c = compare(w, n, head_size_);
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
            nodes_[0].key = ~std::uint64_t{0};  // see foot
            height_ = 1;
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
                height_ += d == 0;  // the whole tree grew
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

    // For looking the tree over: the root, its height, a node, a node's word.
    std::uint32_t root() const noexcept { return root_; }
    std::uint32_t height() const noexcept { return height_; }
    const node& operator[](std::uint32_t i) const noexcept { return nodes_[i]; }
    std::string word_of(const node& n) const
    {
        if (n.length == kept_whole)
            return *n.whole;
        std::string word(head_, head_size_);
        word.append(tail_of(n));
        return word;
    }

private:
    // Whether 8 bytes of any string may be read: every string has 16 bytes
    // of room (see io::detail::string_room), but a sanitized libc++ may mark
    // the room past a string's end as not to be read.
    static constexpr bool reads_past_short_words = io::detail::string_room >= 15 &&
                                                   !TALLY_SET_MARKED_STRINGS;

    // A word as a walk compares it, a word that begins with the head: its
    // tail, the first 8 bytes of it as a node holds them.
    struct probe {
        probe() = default;
        probe(const char* b, std::size_t n, std::uint64_t k) : bytes(b), length(n), key(k) {}
        // Its first 8 bytes, or all of a shorter tail, by loads that end
        // within it: none waits for the store of a word just read past its
        // end, and from 4 bytes on none branches on how many there are.
        probe(const std::string& word, std::size_t head)
            : bytes(word.data() + head), length(word.size() - head)
        {
            if (length > 0)
                key = io::detail::load_tail(bytes, std::min<std::size_t>(length, 8));
        }
        // A whole word, with no head, its number made with no branch on its
        // length: where reads_past_short_words, 8 bytes of a shorter word
        // are read and those past its end cut off. For words read some time
        // ago: a load over a word just read would wait for the store of its
        // string's terminator, so such a word is loaded in pieces that end
        // with it.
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
        std::uint64_t key = 0;
    };

    // Whether the word begins with the head, of none or of least_head bytes
    // or more: 8 bytes at a time, with no call.
    bool begins_with_head(const std::string& word) const noexcept
    {
        using io::detail::load;
        static_assert(least_head >= 8, "the last load starts within the head");
        const std::size_t n = head_size_;
        if (n == 0)
            return true;
        if (word.size() < n)
            return false;
        const char* p = word.data();
        const char* q = head_;
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (load<std::uint64_t>(p + i) != load<std::uint64_t>(q + i))
                return false;
        return load<std::uint64_t>(p + n - 8) == load<std::uint64_t>(q + n - 8);
    }

    // Whether the way's links are all as they were when it was found: its
    // first node the root, each next node the child on its side, and the
    // last node's child on its side none. Where they are, no word has been
    // put on it nor rotated about it since.
    bool still_holds(const way& f) const noexcept
    {
        if (f.depth == 0 || f.node[0] != root_)
            return false;
        bool holds = true;
        for (std::size_t d = 0; d < f.depth; ++d) {
            const std::uint32_t next = d + 1 < f.depth ? f.node[d + 1] : 0;
            holds &= nodes_[f.node[d]].child[f.sides >> d & 1] == next;
        }
        return holds;
    }

    // The walks of find_absent(), or with `ways`, of find_ways() for the
    // words marked absent, each to the tree's foot. A word that does not
    // begin with the head, where there is one, is absent at once, and has
    // no way.
    template <bool headed, bool ways>
    void walk_side_by_side(const std::string* words, std::size_t count, bool* absent,
                           way* found) const
    {
        // Each walk's state, a field an array: a level reads the walk's
        // number and its node's address where they sit, and its word only
        // where the numbers are the same.
        std::uint64_t key[lanes];
        const node* at[lanes];  // where each walk is
        std::size_t which[lanes];
        // The nodes' address, held apart, as a store to the walks' state
        // might otherwise be taken to change it.
        const node* const nodes = &nodes_[0];
        std::size_t next = 0;
        std::size_t active = 0;
        const std::size_t head = headed ? head_size_ : 0;
        const auto skip_outside = [&] {
            if constexpr (ways)
                while (next < count &&
                       (!absent[next] || (headed && !begins_with_head(words[next]))))
                    ++next;
            else if constexpr (headed)
                while (next < count && !begins_with_head(words[next]))
                    absent[next++] = true;
        };
        // Starts walk l on the next word, where there is one.
        const auto start = [&](std::size_t l) {
            skip_outside();
            if (next == count)
                return false;
            key[l] = headed ? probe(words[next], head).key : probe::whole(words[next]).key;
            at[l] = nodes + root_;
            which[l] = next++;
            if constexpr (ways)
                found[which[l]].sides = 0;
            return true;
        };
        while (active < lanes && start(active))
            ++active;
        while (active > 0) {
            for (std::size_t l = 0; l < active;) {
                const node& n = *at[l];
                const std::uint64_t k = key[l];
                bool larger = k > n.key;
                std::uint32_t to = n.child[larger];
                int c = 1;
                if (k == n.key) [[unlikely]] {
                    const std::string& word = words[which[l]];
                    c = compare(probe(word.data() + head, word.size() - head, k), n, head);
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
                key[l] = key[active];
                at[l] = at[active];
                which[l] = which[active];
            }
        }
    }

    // A walk to the tree's foot: height_ levels for every word, so that no
    // branch waits on where it ends. Each level goes to the larger side
    // where the word's number is at least the node's, and notes that node.
    // The last node noted is the last in order whose number is at most the
    // word's: the word is there if it is anywhere, unless it comes before
    // that node's word with the same number, and then a walk of its own
    // decides. Node 0, where a walk goes on past the foot of the tree, has
    // the largest number, so no level notes it but for a word of that
    // number, which walks alone.
    struct foot {
        std::uint32_t at;
        std::uint32_t seen[2];  // [1]: the last node noted, 0 for none
        void step(const node* nodes, std::uint64_t key) noexcept
        {
            const node& n = nodes[at];
            const std::uint32_t smaller = n.child[0];
            const std::uint32_t larger = n.child[1];
            const bool right = key >= n.key;
            seen[right] = at;  // a store, where a choice would be a branch
            at = right ? larger : smaller;
        }
    };

    // Whether w is in the tree, its walk to the foot being done.
    bool held_at(const foot& f, const probe& w, std::size_t head) const noexcept
    {
        const node& n = nodes_[f.seen[1]];
        if (w.key == ~std::uint64_t{0}) [[unlikely]]
            return walk(w, head);
        if (n.key != w.key)
            return false;
        const int c = compare(w, n, head);
        return c == 0 || (c < 0 && walk(w, head));
    }

    // One word's walk to the foot. The root's word is compared first, so
    // that a tree of one word, or the word at its top, takes no more.
    bool walk_to_foot(const probe& w, std::size_t head) const noexcept
    {
        if (!root_)
            return false;
        const node& top = nodes_[root_];
        if (w.key == top.key && compare(w, top, head) == 0)
            return true;
        foot f{root_, {0, 0}};
        for (std::uint32_t h = height_; h > 0; --h)
            f.step(&nodes_[0], w.key);
        return held_at(f, w, head);
    }

    // The walks of a small tree: `abreast` at a time, in lock step, each to
    // the foot. A walk with no word of its own, or one whose word does not
    // begin with the head, goes on with the rest, for nothing.
    void walk_abreast(const std::string* words, std::size_t count, bool* absent) const
    {
        const std::size_t head = head_size_;
        const node* const nodes = &nodes_[0];
        for (std::size_t i = 0; i < count; i += abreast) {
            const std::size_t m = std::min(abreast, count - i);
            bool outside[abreast];
            std::uint64_t key[abreast];
            foot f[abreast];
            for (std::size_t j = 0; j < abreast; ++j) {
                outside[j] = j >= m || !begins_with_head(words[i + j]);
                key[j] = 0;
                if (!outside[j])
                    // Of a group, only the last word was read just now:
                    // its load waits for the word's store (see probe).
                    key[j] = head ? probe(words[i + j], head).key : probe::whole(words[i + j]).key;
                f[j] = {root_, {0, 0}};
            }
            for (std::uint32_t h = height_; h > 0; --h)
                for (std::size_t j = 0; j < abreast; ++j)
                    f[j].step(nodes, key[j]);
            for (std::size_t j = 0; j < m; ++j) {
                const std::string& word = words[i + j];
                if (outside[j] ||
                    !held_at(f[j], probe(word.data() + head, word.size() - head, key[j]), head))
                    absent[i + j] = true;
            }
        }
    }

    // A walk from the root, the head being `head` bytes long. A level whose
    // numbers differ takes both children as the node is read and keeps one,
    // so that the next node's address waits on the comparison alone, not on
    // a load after it.
    bool walk(const probe& w, std::size_t head) const noexcept
    {
        for (std::uint32_t at = root_; at;) {
            const node& n = nodes_[at];
            const std::uint32_t smaller = n.child[0];
            const std::uint32_t larger = n.child[1];
            if (w.key != n.key) [[likely]] {
                at = w.key > n.key ? larger : smaller;
                continue;
            }
            int c = compare(w, n, head);
            if (c == 0)
                return true;
            at = c > 0 ? larger : smaller;
        }
        return false;
    }

    // The tail of a node's word.
    std::string tail_of(const node& n) const
    {
        std::size_t length = n.length == kept_whole ? n.whole->size() - head_size_ : n.length;
        std::string tail(length, '\0');
        for (std::size_t i = 0; i < std::min<std::size_t>(length, 8); ++i)
            tail[i] = static_cast<char>(n.key >> (56 - 8 * i));
        std::string_view more = rest_of(n, head_size_);
        if (!more.empty())
            std::memcpy(tail.data() + 8, more.data(), more.size());
        return tail;
    }

    // The bytes of a node's tail after its first 8, the head being `head`
    // bytes long.
    static std::string_view rest_of(const node& n, std::size_t head)
    {
        if (n.length == kept_whole) {
            const std::size_t from = head + 8;
            return {n.whole->data() + from, n.whole->size() - from};
        }
        return n.length > 8 ? std::string_view(n.rest, n.length - 8) : std::string_view();
    }

    // Below 0, 0 or above 0 as w comes before n's word, is it, or comes after.
    static int compare(const probe& w, const node& n, std::size_t head) noexcept
    {
        if (w.key != n.key)
            return w.key < n.key ? -1 : 1;
        if (w.length == n.length && w.length <= 16 && same_short(w, n))
            return 0;
        std::size_t length = n.length;
        if (w.length <= 8 || length <= 8)
            return (w.length > length) - (w.length < length);
        std::string_view more = rest_of(n, head);
        length = more.size() + 8;
        int c = compare_bytes(w.bytes + 8, more.data(), std::min(w.length, length) - 8);
        return c != 0 ? c : (w.length > length) - (w.length < length);
    }

    // Whether w is n's word, where their numbers and their lengths are the
    // same and the lengths at most 16: the bytes after the first 8, where
    // there are any, as one number each, with no branch on how many. A
    // node's bytes may be read past their end (node_store::overread); a
    // word's are read back from its end.
    static bool same_short(const probe& w, const node& n) noexcept
    {
        using io::detail::load_in;
        static constexpr char none[8] = {};
        const bool more = w.length > 8;
        const char* p = more ? w.bytes + w.length - 8 : none;
        const char* q = more ? n.rest : none;
        // The bits that a load from the end takes before the bytes after 8;
        // any shift will do where there are none.
        const unsigned past = 8 * ((16 - w.length) & 7);
        const std::uint64_t x = load_in<std::uint64_t, std::endian::little>(p) >> past;
        const std::uint64_t y = load_in<std::uint64_t, std::endian::little>(q) &
                                (~std::uint64_t{0} >> past);
        return x == y;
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

    std::uint32_t make(std::string& word, const probe& w)
    {
        std::uint32_t i = nodes_.make();
        node& n = nodes_[i];
        n.key = w.key;
        const std::size_t size = word.size();
        // A string that holds much more than its word is left to be reused.
        // A copied tail is shorter than kept_whole, and stays so as the
        // head gives it back the bytes that the word has beyond it.
        if (size >= kept_whole || (size >= moved_in && word.capacity() - size <= size / 4))
            keep_whole(n, std::move(word));
        else
            set_tail(n, {w.bytes, w.length}, {});
        return i;
    }

    void keep_whole(node& n, std::string&& word)
    {
        n.whole = &nodes_.keep(std::move(word));
        n.length = kept_whole;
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
    // number is made again. The old copies are let go: what the words
    // take stays what it would have been with the shorter head from the
    // start. No tail is put together on its own: the only memory taken is
    // the store's, which ends the program when there is none.
    void shorten_head(const std::string& word)
    {
        std::size_t kept = 0;
        if (++shortened_ <= most_shortenings)
            while (kept < head_size_ && kept < word.size() && head_[kept] == word[kept])
                ++kept;
        if (kept < least_head)
            kept = 0;
        // A node's new tail is the bytes given up, then its old tail: its
        // first 8 bytes, from its number, and the rest where they are.
        const std::size_t given_up = head_size_ - kept;
        char front[head_most + 8];
        std::memcpy(front, head_ + kept, given_up);
        const auto old = nodes_.start_over();
        for (std::uint32_t i = 1; i <= size_; ++i) {
            node& n = nodes_[i];
            if (n.length == kept_whole) {
                n.key = io::detail::load_ordered<std::uint64_t>(n.whole->data() + kept);
                continue;
            }
            const std::size_t first = std::min<std::size_t>(n.length, 8);
            for (std::size_t b = 0; b < first; ++b)
                front[given_up + b] = static_cast<char>(n.key >> (56 - 8 * b));
            const std::string_view start(front, given_up + first);
            n.key = io::detail::load_tail(front, std::min<std::size_t>(start.size(), 8));
            set_tail(n, start, rest_of(n, head_size_));
        }
        node_store<node>::let_go(old);
        head_size_ = kept;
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
    std::uint32_t height_ = 0;  // levels from the root to the deepest node
    // The bytes every word of the tree begins with, in place: setting and
    // shortening the head take no memory.
    char head_[head_most] = {};
    std::size_t head_size_ = 0;
    int shortened_ = 0;
};

#endif
