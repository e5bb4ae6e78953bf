// The reader: a count, then words, from a source, with the good / at end /
// failed states of the standard streams.
#ifndef TALLY_IO_READER_H
#define TALLY_IO_READER_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "bytes.h"
#include "edges.h"
#include "source.h"
#include "words.h"

namespace io {

// good: reads go on. at_end: the last item ended at the end of the input, so
// the next read fails without reading. failed: every read fails at once.
enum class state { good, at_end, failed };
// Why a reader failed, when it is not simply the end of the input.
enum class fault { none, unreadable, no_memory };

class reader {
public:
    static constexpr std::size_t default_block = std::size_t{1} << 17;
    // Offsets into the buffer are kept in 32 bits.
    static constexpr std::size_t largest_block = std::size_t{1} << 30;

    // Takes input `block` bytes at a time, into memory taken at the first
    // read; when it is not there, that read fails with fault() no_memory.
    explicit constexpr reader(source& from, std::size_t block = default_block) noexcept
        : from_(from), block_(std::clamp<std::size_t>(block, 1, largest_block))
    {
    }

    // Both return whether they succeeded. On failure `n` or `word` is left
    // exactly as it was and the reader is failed for good.
    //
    // A count: white space, an optional sign, decimal digits, within int32.
    bool count(std::int32_t& n);
    // A word: a maximal run of bytes other than the six C white-space bytes.
    bool word(std::string& word);
    // The same, and `bytes` the word's bytes as read: in the reader's
    // buffer, where no store has just written them, when they are there,
    // else those of `word` (after a failure too). `padding` bytes may be
    // read from their start (see words.h). They stay until the next read.
    bool word(std::string& word, std::string_view& bytes);

    // Puts the bytes taken from the source but not read back into it, so
    // that the input goes on right after the last count or word read: after
    // a failure of the input or of memory too. After the end of the input,
    // the white space that the failed read skipped stays taken.
    void give_back();

    io::state state() const { return state_; }
    io::fault fault() const { return fault_; }
    // errno of the failed read when fault() is unreadable.
    int error() const { return error_; }

private:
    // Bytes that may be read past the end of the buffered input: white
    // space is looked for 64 bytes at a time, and a short word is copied in
    // one move of fixed size.
    static constexpr std::size_t slack = 64;
    // The longest word that word() copies in moves of `slack` bytes, and
    // the room that the moves need in the string for a word of `length`
    // bytes: all their bytes, and the terminator's place after the word.
    // The moves end before the end of the word's last byte's slack.
    static constexpr std::size_t widest = 4 * slack - 1;
    static constexpr std::size_t moved_room(std::size_t length) { return length | (slack - 1); }
    static_assert(slack == 64, "the moves are lib::move_64's");
    // How many bytes are looked over at once for where words begin and end.
    static constexpr std::size_t window = 4096;

    bool start();
    void mark();
    bool refill(std::size_t keep);
    bool fail(io::fault why);
    bool skip_space();
    void forget_words(std::size_t at);
    void find_words();
    bool word_slow(std::string& word);
    bool word_from(std::size_t start, std::string& word);
    bool long_word(std::string& word);

    // Memory of the C library's: unlike a nothrow new, it says that it ran
    // out by a null pointer alone, with no exception to allocate.
    struct free_bytes {
        void operator()(void* p) const noexcept { std::free(p); }
    };

    // The cursors. After each read that succeeds, in the buffer,
    // 0 <= pos_ <= seen_ <= end_ <= block_:
    //   [0, pos_)       read already: the last item read ends at pos_;
    //   [pos_, seen_)   looked over: where its whole words begin and end is
    //                   in edges_, in pairs of offsets, those from next_ to
    //                   found_ not handed out yet (none when next_ == found_);
    //   [seen_, end_)   taken from the source, not looked at yet;
    //   [end_, block_)  room for more; `slack` bytes follow, never input.
    // Counted over the whole input: taken_, the bytes taken from the source
    // less those given back, so that the source stands at taken_; mark_, how
    // many of them came before the item being read. eof_: the source has
    // said the input ends.
    source& from_;
    std::unique_ptr<char, free_bytes> buf_;
    std::size_t block_ = 0;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::size_t seen_ = 0;
    std::unique_ptr<std::uint32_t, free_bytes> edges_;  // edge_room(window) offsets
    const std::uint32_t* next_ = nullptr;
    const std::uint32_t* found_ = nullptr;
    std::uint64_t taken_ = 0;
    std::uint64_t mark_ = 0;
    bool eof_ = false;
    // Finds where the words of find_words' stretch begin and end: with the
    // fastest kernels that the machine has, chosen at start().
    kernels::edge_finder find_edges_ = nullptr;
    io::state state_ = io::state::good;
    io::fault fault_ = io::fault::none;
    int error_ = 0;
};

// The common case, kept inline in the reading loops: the next word lies
// whole among the bytes looked at already, and fits a move of fixed size.
inline bool reader::word(std::string& word)
{
    std::string_view bytes;
    return reader::word(word, bytes);
}

inline bool reader::word(std::string& word, std::string_view& bytes)
{
    // Copied as `quick` bytes and cut: one move of fixed size, within the
    // room that every string has, so that it cannot allocate, nor fail. The
    // move takes the terminator's place too, which the string lets the
    // filler write and sets after it: 16 bytes with libstdc++, one store,
    // from which the loads that compare the word just after take their
    // bytes at once, by store-to-load forwarding (two overlapping stores of
    // 8 would make them wait).
    // A longer word of up to `widest` bytes is copied in moves of 64 (of
    // `slack`, the room past the buffer, so that they stay within it), as
    // many as its bytes take, into a string that has their room already:
    // word_slow gives it that room.
    constexpr std::size_t quick = std::min(detail::string_room, slack - 1);
    if (next_ != found_) {
        std::size_t start = next_[0];
        std::size_t stop = next_[1];
        const char* from = buf_.get() + start;
        bytes = {from, stop - start};
        if (quick > 0 && stop - start <= quick) {
            next_ += 2;
            pos_ = stop;
            word.resize_and_overwrite(quick, [from, stop, start](char* to, std::size_t) noexcept {
                std::memcpy(to, from, quick + 1);
                return stop - start;
            });
            return true;
        }
        const std::size_t room = moved_room(stop - start);
        if (stop - start <= widest && word.capacity() >= room) {
            next_ += 2;
            pos_ = stop;
            word.resize_and_overwrite(room, [from, stop, start](char* to, std::size_t) noexcept {
                for (std::size_t i = 0; i < stop - start; i += slack)
                    lib::move_64(to + i, from + i);
                return stop - start;
            });
            return true;
        }
    }
    const bool read = word_slow(word);
    bytes = word;
    return read;
}

}  // namespace io

#endif
