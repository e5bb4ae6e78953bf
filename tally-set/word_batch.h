// tally-set's batch: words read ahead, which walk the tree together, then go in as read.
#ifndef TALLY_SET_WORD_BATCH_H
#define TALLY_SET_WORD_BATCH_H

#include <cstddef>
#include <string>

#include "word_tree.h"

// While the tree holds fewer than `alone` words, each word goes in as it
// is read, by one walk: the batch stays empty. While the tree is small
// (limits::small), a batch ends at the number of words that walk it in
// lock step; then at most_words words. Either ends sooner at the word that
// brings its bytes to most_bytes: a long word ends it. Between batches, a
// string that took more room than a short word keeps it only up to
// keep_room, so that what the batch holds beyond the tree stays bounded.
// While a batch lives, the tree takes words through it alone: the batch
// sets its size from the tree's as each batch ends.
class word_batch {
public:
    // As many as walk interleaved, so that all of a batch's walks are in flight.
    static constexpr std::size_t most_words = tally_set::limits::interleaved;
    static constexpr std::size_t most_bytes = std::size_t{64} << 10;
    static constexpr std::size_t keep_room = 1024;
    // From a tree of as many words as walk in lock step, their walks
    // overlap: over a few different short words, 0.95 of the time taken
    // with each word alone up to 16.
    static constexpr std::size_t alone = tally_set::limits::lock_step;

    explicit word_batch(word_tree& into) noexcept : tree_(into), most_(most_for(into)) {}
    word_batch(const word_batch&) = delete;
    word_batch& operator=(const word_batch&) = delete;

    // The batch's next word, empty, to be read into.
    std::string& fresh() noexcept
    {
        std::string& word = words_[count_];
        word.clear();
        return word;
    }

    // The word that fresh() gave, now read, goes into a tiny tree, or joins
    // the batch, which goes into the tree when it is full.
    void insert(std::string& word)
    {
        if (tree_.size() < alone) {
            if (!tree_.contains(word))
                tree_.insert(word);
            return;
        }
        bytes_ += word.size();
        if (++count_ == most_ || bytes_ >= most_bytes)
            flush();
    }

    // Every word of the batch into the tree.
    void flush()
    {
        tree_.find_absent(words_, count_, absent_);
        const bool ways = tree_.find_ways(words_, count_, absent_, ways_);
        for (std::size_t i = 0; i < count_; ++i) {
            if (absent_[i])
                tree_.insert(words_[i], ways ? &ways_[i] : nullptr);
            absent_[i] = false;
            if (words_[i].capacity() > keep_room)
                std::string().swap(words_[i]);
        }
        count_ = 0;
        bytes_ = 0;
        most_ = most_for(tree_);
    }

private:
    word_tree& tree_;
    std::string words_[most_words];
    bool absent_[most_words] = {};
    tally_set::way ways_[most_words];
    std::size_t count_ = 0;
    std::size_t bytes_ = 0;
    std::size_t most_;  // the words that fill the batch, for the tree as it stands

    // Set between batches, as only they change the tree past a tiny one: a
    // group for a small tree, else a whole batch.
    static std::size_t most_for(const word_tree& t) noexcept
    {
        namespace limits = tally_set::limits;
        return t.size() <= limits::small ? limits::lock_step : most_words;
    }
};

#endif
