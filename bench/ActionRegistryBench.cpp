/*
 * Times the building of action plans for nine typical selections, and the preview action list that
 * needs no selection. Each selection is assembled by hand with the analysis fields filled in, so
 * no text analysis runs inside the timed loops. The first benchmark argument picks the selection
 * and the second the language flag; both are turned into a readable label once the loop is over.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "core/actions/ActionRegistry.h"
#include "core/support/Unicode.h"

// Plan building for the everyday selections, with analyses filled in as the analysis would fill them.
namespace {

using glimmet::AppConfig;
using glimmet::SelectionContext;
using glimmet::TextAnalysis;

// Fills the fields that depend on the text alone; the caller adds what is special to its case.
// Trimmed text is a plain copy, so the texts passed in must have no blanks around them. A text
// without a newline counts as one line, "a\nb" as two.
SelectionContext selection(std::string_view text) {
    SelectionContext c;
    c.text = std::string(text);
    TextAnalysis& a = c.analysis;
    a.characterCount = static_cast<std::int64_t>(glimmet::unicode::graphemeCount(text));
    a.lineCount = 1 + static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
    a.trimmedText = std::string(text);
    return c;
}

// The case numbers are the benchmark's first argument and must stay in step with kNames. Any
// number outside 0 to 7 gives the misspelt word.
SelectionContext everyday(int which) {
    switch (which) {
        case 0: {
            SelectionContext c = selection("serendipity");
            c.analysis.singleWord = "serendipity";
            return c;
        }
        case 1:
            return selection("The quick brown fox jumps over the lazy dog, then naps in the afternoon sun.");
        case 2: {
            SelectionContext c = selection("https://github.com/org/repo/pull/42");
            c.analysis.urls = {"https://github.com/org/repo/pull/42"};
            c.analysis.detectedDomainsOrIPs = {"github.com"};
            c.analysis.isPureURLOrPath = true;
            return c;
        }
        case 3: {
            // The selection keeps its "~" while the path found in it is absolute, so the two
            // strings differ on purpose.
            SelectionContext c = selection("~/Projects/glimmet/core/actions/ActionRegistry.cpp");
            c.analysis.filePaths = {"/home/user/Projects/glimmet/core/actions/ActionRegistry.cpp"};
            c.analysis.isPureURLOrPath = true;
            return c;
        }
        case 4: {
            SelectionContext c = selection("git log --oneline | head -20");
            c.analysis.isLikelyCommand = true;
            return c;
        }
        case 5: {
            SelectionContext c = selection("今天天气很好，我们下午去公园散步，顺便买一杯咖啡吧。");
            c.analysis.isPredominantlyChinese = true;
            return c;
        }
        case 6: {
            SelectionContext c = selection("(1280 * 720) / 3.5");
            // 1280 * 720 is 921600, and divided by 3.5 that gives 263314.285714, held both as
            // display text and as a number.
            c.analysis.mathResult =
                glimmet::MathEvaluation{"(1280 * 720) / 3.5", "263314.285714", 263314.285714};
            return c;
        }
        case 7: {
            SelectionContext c = selection("#3A7BD5");
            c.analysis.detectedColor = glimmet::DetectedColor{"#3A7BD5", 0x3A, 0x7B, 0xD5};
            return c;
        }
        default: {
            // A misspelt word in an editable field, after enrichment.
            SelectionContext c = selection("recieve");
            c.analysis.singleWord = "recieve";
            c.isEditable = true;
            c.hasClipboardText = true;
            c.spellingSuggestions = {"receive", "relieve", "reprieve", "receiver"};
            c.hasDictionaryDefinition = true;
            return c;
        }
    }
}

// Indexed by the same number as everyday(): entry 8, the last, names its default case. A new
// selection needs an entry here and a wider range in the registration.
constexpr const char* kNames[] = {
    "word", "sentence", "link", "path", "command", "chinese", "arithmetic", "colour", "editableSpelling"};

// Context and configuration are built before the loop, so an iteration costs one buildPlan call.
void BM_BuildPlan(benchmark::State& state) {
    const SelectionContext context = everyday(static_cast<int>(state.range(0)));
    const AppConfig config = AppConfig::defaultConfig();
    const bool chinese = state.range(1) != 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(glimmet::ActionRegistry::buildPlan(context, config, chinese));
    }
    state.SetLabel(std::string(kNames[state.range(0)]) + (chinese ? " zh" : " en"));
}
// Nine selections times two language flags make 18 runs, labelled for instance "link en" and "link
// zh".
BENCHMARK(BM_BuildPlan)->ArgsProduct({benchmark::CreateDenseRange(0, 8, 1), {0, 1}});

void BM_PreviewActions(benchmark::State& state) {
    const AppConfig config = AppConfig::defaultConfig();
    for (auto _ : state) {
        benchmark::DoNotOptimize(glimmet::ActionRegistry::previewActions(config, false));
    }
}
BENCHMARK(BM_PreviewActions);

}  // namespace
