/*
 * Measures TextTransformer on generated lines of mixed text: its statistics and its suggestions
 * for a short and a 50 KB text, and each transform in the registered range on 50 KB.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "core/actions/TextStatistics.h"
#include "core/actions/TextTransformer.h"

namespace {

// The number returns to 0 after 96, so long texts contain duplicate lines. Whole lines are added,
// so the size can pass `bytes`: asking for 64 gives two lines of 36 bytes, 72 in all.
std::string mixedLines(std::size_t bytes) {
    std::string text;
    int line = 0;
    while (text.size() < bytes) {
        text +=
            "file" + std::to_string(line++ % 97) + " Glimmet \xE5\x88\x92\xE8\xAF\x8D helloWorld e\xCC\x81\n";
    }
    return text;
}

// Statistics run for every selection's summary line.
void BM_Statistics(benchmark::State& state) {
    const std::string text = mixedLines(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(glimmet::TextTransformer::statistics(text));
    }
    // Uses the real size of the text, which can be larger than the requested argument.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Statistics)->Arg(64)->Arg(50 * 1024);

void BM_SuggestedTransforms(benchmark::State& state) {
    const std::string text = mixedLines(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(glimmet::TextTransformer::suggestedTransforms(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SuggestedTransforms)->Arg(64)->Arg(50 * 1024);

void BM_Transform(benchmark::State& state) {
    const auto kind = static_cast<glimmet::TextTransformKind>(state.range(0));
    const std::string text = mixedLines(50 * 1024);
    state.SetLabel(std::string(glimmet::rawValue(kind)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(glimmet::TextTransformer::apply(kind, text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
// The arguments are the numeric values of TextTransformKind, cast back in BM_Transform. A kind
// with a value above 15 is not measured until this range grows.
BENCHMARK(BM_Transform)->DenseRange(0, 15);

}  // namespace
