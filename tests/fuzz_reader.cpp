// libFuzzer target: the reader on arbitrary bytes, every count and word
// checked against the model. Three bytes lead an input: the buffer's size,
// the source's chunk size, and how many times the rest is repeated (and
// whether on the baseline white-space kernels or the machine's), so that
// items fall across the ends of small buffers and of the sizes that cut
// the input in the programs (64 bytes looked at a time, a window of 4 KiB,
// a block of 128 KiB) without inputs of that size. Each input is read whole,
// read again stopping part way, and read from a source that fails part way.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "io.h"
#include "list.h"
#include "model.h"
#include "scripted_source.h"

const char io::program[] = "fuzz_reader";

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// 1 to `small`, or one of the sizes just around the reader's own.
std::size_t size_from(std::uint8_t b, std::size_t small)
{
    constexpr std::size_t sizes[] = {63,   64,   65,   127,  128,    4095,   4096,
                                     4097, 8191, 8192, 8193, 131071, 131072, 131073};
    return b < small ? 1 + b : sizes[(b - small) % std::size(sizes)];
}

// With TALLY_FUZZ_SMALL set, buffers and chunks of 1 to 100 bytes alone
// and no repeats: many quick runs over every end of a small buffer.
const bool small_only = std::getenv("TALLY_FUZZ_SMALL") != nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    std::size_t block = small_only ? 1 + data[0] % 70 : size_from(data[0], 70);
    std::size_t chunk = small_only       ? 1 + data[1] % 100
                        : data[1] == 255 ? SIZE_MAX
                                         : size_from(data[1], 100);
    // Repeated only when the third byte's top bit is set, for buffers of 63
    // bytes and more, to at most a little past the buffer's end; taken at
    // most 64 times a pass when long. Long runs stay few and short.
    std::string bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
    if (!small_only && data[2] >= 128 && block >= 63 && !bytes.empty()) {
        const std::size_t most = block + 8192;
        for (int i = data[2] % 64; i > 0 && bytes.size() < most; --i)
            bytes.append(reinterpret_cast<const char*>(data) + 3, size - 3);
    }
    if (bytes.size() > 8192)
        chunk = std::max(chunk, bytes.size() / 64);
    std::string_view in(bytes);
    // Every other input on the baseline kernels, whatever this machine has.
    if ((data[2] & 64) != 0)
        kernels::choose(kernels::baseline.name);
    else
        kernels::choose_best();
    tally_model::parsed want = tally_model::parse(in);

    io::memory_source from(in, chunk);
    io::reader r(from, block);
    std::int32_t n = 777;
    bool counted = r.count(n);
    check(counted == want.count.has_value());
    check(n == (counted ? *want.count : 777));

    std::string word = "unchanged";
    std::string_view read;
    std::size_t i = 0;
    while (r.word(word, read)) {
        check(counted && i < want.words.size() && word == want.words[i]);
        check(read == word && io::same_padded(word, read));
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

    // Once more with the input failing part way: after the failure, what is
    // given back is the input from just after the last item read, however
    // much the failed read had taken.
    tally_test::scripted_source broken(bytes, chunk, EIO, data[size - 1] % 32);
    io::reader cut(broken, block);
    std::size_t end = 0;
    if (cut.count(n)) {
        end = want.count_end;
        for (std::size_t j = 0; cut.word(word); ++j)
            end = want.word_ends[j];
    }
    if (cut.fault() == io::fault::unreadable) {
        cut.give_back();
        check(broken.rest() == in.substr(end));
    }
    return 0;
}
