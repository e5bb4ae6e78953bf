// How fast the reader takes words out of a buffer of text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "io.h"
#include "list.h"

const char io::program[] = "read_bench";

namespace {

// About 64 MiB of words whose lengths are drawn around `mean`, separated by
// single spaces and now and then a line break.
const std::string& text(int mean)
{
    static std::string cache[64];
    std::string& s = cache[mean];
    if (!s.empty())
        return s;
    std::mt19937_64 rng(mean);
    std::poisson_distribution<int> length(mean - 1);
    std::uniform_int_distribution<int> letter('a', 'z');
    while (s.size() < (64u << 20)) {
        int len = 1 + length(rng);
        for (int i = 0; i < len; ++i)
            s += static_cast<char>(letter(rng));
        s += rng() % 12 ? ' ' : '\n';
    }
    return s;
}

void words(benchmark::State& state)
{
    const std::string& input = text(static_cast<int>(state.range(0)));
    std::size_t count = 0;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): Google Benchmark's loop
        io::memory_source from(input);
        io::reader in(from);
        std::string w;
        count = 0;
        while (in.word(w))
            ++count;
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    state.counters["words"] = static_cast<double>(count);
}

// The same on the baseline kernels, which every machine has, beside those
// that the reader takes where the machine has more.
void words_baseline(benchmark::State& state)
{
    kernels::choose(kernels::baseline.name);
    words(state);
    kernels::choose_best();
}

}  // namespace

// Mean word lengths: 5 is English text, 2 stresses the cost per word, 40
// the scan within a word.
BENCHMARK(words)->Arg(2)->Arg(5)->Arg(8)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(words_baseline)->Arg(2)->Arg(5)->Arg(8)->Arg(40)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
