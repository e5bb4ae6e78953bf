// The reader's slower paths: the count, words not found whole yet, words
// longer than the buffer, refilling, giving bytes back.
#include "reader.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "edges.h"
#include "find_space.h"
#include "list.h"
#include "pieces.h"
#include "space.h"

namespace io {

using detail::find_space_64;
using detail::pieces;
using kernels::is_space;

// The buffers, taken at the first read rather than with the reader, so that
// the reader of standard input can be set up before the program starts.
bool reader::start()
{
    if (buf_)
        return true;
    buf_.reset(static_cast<char*>(std::calloc(block_ + slack, 1)));
    edges_.reset(static_cast<std::uint32_t*>(
        std::malloc(kernels::edge_room(window) * sizeof(std::uint32_t))));
    if (!buf_ || !edges_) {
        buf_.reset();
        return fail(io::fault::no_memory);
    }
    find_edges_ = kernels::edges_on(kernels::chosen());
    return true;
}

bool reader::fail(io::fault why)
{
    state_ = io::state::failed;
    next_ = found_ = nullptr;  // and no word is handed out any more
    if (fault_ == io::fault::none)
        fault_ = why;
    return false;
}

void reader::give_back()
{
    if (fault_ != io::fault::none) {
        // The read that failed may have taken bytes that have left the
        // buffer since (a long word's pieces): all from the end of the last
        // item read on goes back.
        if (taken_ > mark_ && from_.give_back(taken_ - mark_))
            taken_ = mark_;
        return;
    }
    // At the end of the input every byte taken has been read: eof_ stays.
    if (end_ > pos_ && from_.give_back(end_ - pos_)) {
        taken_ -= end_ - pos_;
        end_ = pos_;
        forget_words(pos_);
    }
}

// Notes where the item about to be read begins to be looked for: right
// after the last one read.
void reader::mark()
{
    mark_ = taken_ - (end_ - pos_);
}

// Keeps the bytes from `keep` on, moved to the front of the buffer, and adds
// what the source has next; the kept bytes must leave room. False at the
// end of the input, and when failed (state() says which).
bool reader::refill(std::size_t keep)
{
    if (eof_)
        return false;
    std::memmove(buf_.get(), buf_.get() + keep, end_ - keep);
    pos_ -= keep;
    end_ -= keep;
    forget_words(pos_);  // what was found has moved
    std::ptrdiff_t got = from_.fill(buf_.get() + end_, block_ - end_);
    if (got < 0) {
        error_ = errno;
        return fail(io::fault::unreadable);
    }
    taken_ += static_cast<std::size_t>(got);
    if (got == 0) {
        eof_ = true;
        return false;
    }
    end_ += static_cast<std::size_t>(got);
    return true;
}

// Drops the words found so far; the next are looked for from `at` on, which
// is not inside a word.
void reader::forget_words(std::size_t at)
{
    next_ = found_ = nullptr;
    seen_ = at;
}

// Finds where the words of the next stretch of buffered bytes begin and end,
// from seen_ on, which is not inside a word. A word that reaches the end of
// the stretch may go on past it: it is left for the next stretch, which
// begins with it.
void reader::find_words()
{
    const std::size_t to = std::min(seen_ + window, end_);
    std::uint32_t* out = find_edges_(buf_.get(), seen_, to, edges_.get());
    std::size_t found = static_cast<std::size_t>(out - edges_.get());
    seen_ = to;
    if (found % 2) {
        // The last word runs into the end of the stretch.
        seen_ = edges_.get()[--found];
    } else if (found > 0 && edges_.get()[found - 1] == to) {
        // The last word ends where the stretch does, maybe only for now.
        found -= 2;
        seen_ = edges_.get()[found];
    }
    next_ = edges_.get();
    found_ = next_ + found;
}

// Skips white space for the count; false when the input ends first.
bool reader::skip_space()
{
    for (;;) {
        for (; pos_ < end_; ++pos_)
            if (!is_space(buf_.get()[pos_]))
                return true;
        if (!refill(pos_))
            return fail(io::fault::none);
    }
}

bool reader::count(std::int32_t& n)
{
    if (state_ != io::state::good || !start())
        return fail(io::fault::none);
    mark();
    if (!skip_space())
        return fail(io::fault::none);
    bool negative = buf_.get()[pos_] == '-';
    if (negative || buf_.get()[pos_] == '+')
        ++pos_;
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    std::uint64_t v = 0;
    bool digits = false;
    bool too_big = false;  // the digits are taken all the same, as strtol does
    bool ended = false;
    for (;;) {
        if (pos_ == end_ && !refill(pos_)) {
            if (state_ == io::state::failed)
                return false;
            ended = true;
            break;
        }
        unsigned d = static_cast<unsigned char>(buf_.get()[pos_]) - unsigned{'0'};
        if (d > 9)
            break;
        v = v * 10 + d;
        if (v > limit) {
            too_big = true;
            v = limit;
        }
        digits = true;
        ++pos_;
    }
    if (!digits || too_big)
        return fail(io::fault::none);
    n = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(v)
                                           : static_cast<std::int64_t>(v));
    forget_words(pos_);  // words begin after the number
    if (ended)
        state_ = io::state::at_end;
    return true;
}

// Any other word: one that is long, or not known whole yet: look at more
// bytes, and read more input, until it ends.
bool reader::word_slow(std::string& word)
{
    if (state_ != io::state::good || !start())
        return fail(io::fault::none);
    mark();
    while (next_ == found_) {
        if (seen_ == end_) {
            pos_ = end_;
            if (!refill(pos_))
                return fail(io::fault::none);
            continue;
        }
        std::size_t from = seen_;
        find_words();
        if (next_ == found_ && seen_ == from)
            return word_from(from, word);  // the whole stretch is one word so far
    }
    // A word of the stretch too long for the quick copy, or for the moves
    // of 64 into the string as it is: given the moves' room, so that the
    // next such word takes them.
    std::size_t start = next_[0];
    pos_ = next_[1];
    next_ += 2;
    try {
        if (pos_ - start > detail::string_room && pos_ - start <= widest)
            word.reserve(moved_room(pos_ - start));
        word.assign(buf_.get() + start, pos_ - start);
    } catch (const std::bad_alloc&) {
        return fail(io::fault::no_memory);
    }
    return true;
}

// A word that begins at `start` and may go on past the buffered bytes.
bool reader::word_from(std::size_t start, std::string& word)
{
    bool ended = false;
    std::size_t stop = start;
    for (;;) {
        stop = static_cast<std::size_t>(find_space_64(buf_.get() + stop, buf_.get() + end_) -
                                        buf_.get());
        if (stop < end_)
            break;
        if (start == 0 && end_ == block_)
            return long_word(word);
        pos_ = stop;
        bool more = refill(start);  // which moves the word to the front
        start = 0;
        stop = pos_;
        if (!more) {
            if (state_ == io::state::failed)
                return false;
            ended = true;
            break;
        }
    }
    forget_words(stop);
    pos_ = stop;
    try {
        word.assign(buf_.get() + start, stop - start);
    } catch (const std::bad_alloc&) {
        return fail(io::fault::no_memory);
    }
    if (ended)
        state_ = io::state::at_end;
    return true;
}

// A word that fills the whole buffer: its bytes go to pieces of their own,
// read straight into them, and the bytes after its end back to the buffer.
bool reader::long_word(std::string& word)
{
    pieces bytes(2 * block_);
    if (!bytes.append(buf_.get(), end_))
        return fail(io::fault::no_memory);
    pos_ = end_ = 0;
    forget_words(0);
    bool ended = false;
    for (;;) {
        std::size_t room;
        char* to = bytes.room(room);
        if (!to)
            return fail(io::fault::no_memory);
        // No more than the buffer holds, so that what follows the word fits.
        std::ptrdiff_t got = from_.fill(to, std::min(room, block_));
        if (got < 0) {
            error_ = errno;
            return fail(io::fault::unreadable);
        }
        taken_ += static_cast<std::size_t>(got);
        if (got == 0) {
            eof_ = ended = true;
            break;
        }
        const char* e = to + got;
        const char* space = find_space_64(to, e);
        bytes.grew(static_cast<std::size_t>(space - to));
        if (space < e) {
            end_ = static_cast<std::size_t>(e - space);
            std::memcpy(buf_.get(), space, end_);
            break;
        }
    }
    if (!bytes.into(word))
        return fail(io::fault::no_memory);
    if (ended)
        state_ = io::state::at_end;
    return true;
}

}  // namespace io
