#include <benchmark/benchmark.h>

#include <string>

#include "core/text/MarkdownBlocks.h"
#include "core/text/MarkdownInline.h"

namespace {

// A typical formatted answer of about `bytes`.
std::string typicalAnswer(std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) {
        text +=
            "## Steps\n\nFirst, run **the build** with `make -j3` and read *the log*.\n"
            "1. Open [the guide](https://example.com/guide) and ~~skip~~ follow it.\n"
            "- \xE4\xBD\xA0\xE5\xA5\xBD _world_ ![logo](a.png)\n> quoted line\n"
            "```sh\nfor f in *.txt; do echo \"$f\"; done\n```\n---\n";
    }
    return text;
}

// The forms that trip naive parsers, each repeated to about `bytes`.
std::string hostile(int form, std::size_t bytes) {
    static const char* const pieces[] = {
        "```\n",                  // fences that never close in pairs
        "![",                     // image openings without "]"
        "``` ` `` `",             // backtick runs of mixed lengths
        "*_**__~~",               // emphasis markers without partners
        "> > > > > > > > > >\n",  // deep quote lines
        "![a![b](c)",             // nested image references
        "[a](http://",            // unclosed link destinations
    };
    // An unclosed fence: one long code block.
    std::string text = form == 7 ? "```js\n" : "";
    while (text.size() < bytes) {
        text += form == 7 ? "let a = `x` ** 2 ![ [\n" : pieces[form];
    }
    return text;
}

void renderAll(const std::string& source) {
    for (const auto& block : glimmet::parseMarkdownBlocks(source)) {
        if (block.kind != glimmet::MarkdownBlock::Kind::codeBlock) {
            benchmark::DoNotOptimize(glimmet::inlineMarkdownHtml(block.text));
        }
    }
}

void BM_MarkdownTypical(benchmark::State& state) {
    const std::string text = typicalAnswer(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        renderAll(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MarkdownTypical)->Arg(4 * 1024)->Unit(benchmark::kMicrosecond);

// Parsing alone: blocks, then the inline spans of every text block.
void BM_MarkdownTypicalParse(benchmark::State& state) {
    const std::string text = typicalAnswer(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        for (const auto& block : glimmet::parseMarkdownBlocks(text)) {
            if (block.kind != glimmet::MarkdownBlock::Kind::codeBlock) {
                benchmark::DoNotOptimize(
                    glimmet::parseInlineMarkdown(glimmet::stripMarkdownImages(block.text)));
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MarkdownTypicalParse)->Arg(4 * 1024)->Unit(benchmark::kMicrosecond);

// Blocks and inline text of one megabyte, each form also as a single paragraph line.
void BM_MarkdownHostile(benchmark::State& state) {
    const std::string text = hostile(static_cast<int>(state.range(0)), 1024 * 1024);
    for (auto _ : state) {
        renderAll(text);
        benchmark::DoNotOptimize(glimmet::inlineMarkdownHtml(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MarkdownHostile)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

}  // namespace
