// Throughput of the code page conversions that every text import and export
// runs over whole files.
#include "Platform/CodePages.h"

#include <benchmark/benchmark.h>

namespace {

// A line of mixed Cyrillic and Latin text, as found in attribute tables.
std::string SampleUtf8(std::size_t bytes) {
    const std::string line = "Участок №12, кадастровый квартал 50:21, Ёлкино; area=1234.56\r\n";
    std::string text;
    while (text.size() < bytes)
        text += line;
    return text;
}

void Utf8ToAnsiBench(benchmark::State& state) {
    const std::string text = SampleUtf8(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Utf8ToAnsi(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void AnsiToUtf8Bench(benchmark::State& state) {
    const std::string ansi = Utf8ToAnsi(SampleUtf8(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(AnsiToUtf8(ansi));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ansi.size()));
}

BENCHMARK(Utf8ToAnsiBench)->Arg(1 << 20);
BENCHMARK(AnsiToUtf8Bench)->Arg(1 << 20);

} // namespace
