/*
 * Measures grapheme counting and UTF-8 validation on mixed one-byte and multi-byte text, built
 * before the timed loops.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace {

// Appends whole pieces, so no character is cut and the result can exceed `bytes`: a piece is 25
// bytes, so 64 gives 75. Throughput is therefore computed from text.size().
std::string mixedText(std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) {
        text += "Glimmet \xE5\x88\x92\xE8\xAF\x8D\xE5\xB7\xA5\xE5\x85\xB7 e\xCC\x81 ";
    }
    return text;
}

void BM_GraphemeCount(benchmark::State& state) {
    const std::string text = mixedText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(glimmet::unicode::graphemeCount(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_GraphemeCount)->Arg(64)->Arg(50 * 1024);

void BM_Utf8Validate(benchmark::State& state) {
    const std::string text = mixedText(50 * 1024);
    for (auto _ : state) {
        benchmark::DoNotOptimize(glimmet::utf8::isValid(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8Validate);

}  // namespace
