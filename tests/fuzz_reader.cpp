// libFuzzer target: the reader on arbitrary bytes, every count and word
// checked against the model. The first byte of an input sets the buffer and
// chunk sizes, so that items fall across the buffer's edges.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "io.h"
#include "model.h"

const char io::program[] = "fuzz_reader";

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::size_t block = 1 + data[0] % 70;
    std::size_t chunk = 1 + data[0] / 70 * 13;
    std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
    tally_model::parsed want = tally_model::parse(in);

    io::memory_source from(in, chunk);
    io::reader r(from, block);
    std::int32_t n = 777;
    bool counted = r.count(n);
    check(counted == want.count.has_value());
    check(n == (counted ? *want.count : 777));

    std::string word = "unchanged";
    std::size_t i = 0;
    while (r.word(word)) {
        check(counted && i < want.words.size() && word == want.words[i]);
        ++i;
        bool last = i == want.words.size();
        check(r.state() ==
              (last && want.last_word_ends_input ? io::state::at_end : io::state::good));
    }
    check(!counted || i == want.words.size());
    check(word == (i ? want.words[i - 1] : "unchanged"));
    check(r.state() == io::state::failed && r.fault() == io::fault::none);
    check(!r.count(n) && !r.word(word));

    // Again, stopping after some of the words: what is given back is the
    // input from just after the last one read, and reads on from there.
    if (counted) {
        std::size_t k = want.words.size() ? data[size - 1] % (want.words.size() + 1) : 0;
        io::memory_source again(in, chunk);
        io::reader part(again, block);
        check(part.count(n));
        for (std::size_t j = 0; j < k; ++j)
            check(part.word(word) && word == want.words[j]);
        part.give_back();
        std::size_t from = k ? want.word_ends[k - 1] : want.count_end;
        check(again.rest() == in.substr(from));
        for (std::size_t j = k; j < want.words.size(); ++j)
            check(part.word(word) && word == want.words[j]);
        check(!part.word(word));
    }
    return 0;
}
