// The bytes of a word too long for the reader's buffer.
#ifndef TALLY_IO_PIECES_H
#define TALLY_IO_PIECES_H

#include <cstddef>
#include <string>

namespace io::detail {

// Asks for the whole 2 MiB pages within [p, p + n) to be laid on huge
// pages, where the system has them: a word of a gigabyte then costs a page
// fault for every 2 MiB rather than for every 4 KiB. Only a hint.
void huge_pages_for(void* p, std::size_t n);

// The word is kept in pieces mapped from the system as it grows, so that
// nothing is moved while it grows. Each piece is an eighth of what came
// before it, so at most an eighth more than the word is held, and each is
// given back as soon as it has been copied into the word.
class pieces {
public:
    // The first piece holds at least `least` bytes.
    explicit pieces(std::size_t least) : least_(least) {}
    pieces(const pieces&) = delete;
    pieces& operator=(const pieces&) = delete;
    ~pieces();

    // Where the next bytes go, and room for how many (at least one); null
    // when memory runs out.
    char* room(std::size_t& n);
    // `n` bytes were put where room() said.
    void grew(std::size_t n);
    // Adds `n` bytes at the end; false when memory runs out.
    bool append(const char* from, std::size_t n);
    // Makes `word` the whole word, giving each piece back once copied.
    // False when memory runs out; `word` is then as it was.
    bool into(std::string& word);

private:
    struct piece {
        char* bytes;
        std::size_t size;
        std::size_t room;
    };
    piece* list_ = nullptr;
    std::size_t count_ = 0;
    std::size_t total_ = 0;
    std::size_t least_;
};

}  // namespace io::detail

#endif
