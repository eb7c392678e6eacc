/*
 * Measures the action palette at three widths: ranking a fixed list, rebuilding a selection's
 * candidates and ranking them, and the complete buildItems call. The helpers at the top build the
 * selection, the plan and the candidate list once, before the timed loops. Each benchmark takes
 * its argument as an index into the queries and shows the chosen query as its label, so the same
 * query can be compared across all three.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "core/config/AppConfig.h"
#include "core/palette/ActionPaletteEngine.h"
#include "core/palette/PaletteCandidates.h"
#include "core/palette/PaletteRanking.h"
#include "core/support/Unicode.h"
#include "core/text/TextContextDetector.h"

namespace {

using namespace glimmet;

// Queries of 1 to 8 characters, typed one more key at a time.
constexpr std::array<std::string_view, 8> queries{"c",     "co",     "cpy",      "cpyd",
                                                  "trans", "polish", "复制 cpy", "json fmt"};

// Length is counted in graphemes, not bytes, because the lines hold Chinese and accented letters.
// A line has 56 graphemes while its number has one digit and 57 with two, so 18 lines make 1,016,
// which are then cut to 1,000.
std::string thousandCharacterSelection() {
    std::string text;
    int line = 0;
    while (unicode::graphemeCount(text) < 1000) {
        text.append("Line ")
            .append(std::to_string(line++))
            .append(" of the selected text with helloWorld 文本 and café\n");
    }
    return std::string(unicode::graphemePrefix(text, 1000));
}

// Fills in by hand only the analysis fields set here, and no detector runs. The count of 1000 is
// fixed, so the text has to come from thousandCharacterSelection for the two to agree.
SelectionContext selectionOf(const std::string& text) {
    SelectionContext context;
    context.text = text;
    context.isEditable = true;
    context.analysis.trimmedText = text;
    context.analysis.characterCount = 1000;
    return context;
}

// What the plan offers a plain text selection.
ActionBarPlan planForText() {
    ActionBarPlan plan;
    for (const ActionKind kind : {ActionKind::copy, ActionKind::translate, ActionKind::askAI,
                                  ActionKind::polish, ActionKind::search}) {
        const std::string name(rawValue(kind));
        plan.primaryActions.emplace_back(name, kind, "Action " + name);
    }
    for (const ActionKind kind : {ActionKind::cut, ActionKind::dictionary, ActionKind::reminders,
                                  ActionKind::textTransform, ActionKind::qrCode}) {
        const std::string name(rawValue(kind));
        plan.overflowActions.emplace_back(name, kind, "Action " + name);
    }
    // The custom action is added by itself because its id is not the raw value of its kind, unlike
    // those from the loops.
    plan.overflowActions.emplace_back("custom:1", ActionKind::custom, "Open in Notes");
    return plan;
}

// The candidates of a 1000-character selection repeated to `count` entries.
std::vector<PaletteItem> candidates(std::size_t count) {
    const std::string text = thousandCharacterSelection();
    const std::vector<PaletteItem> once = ActionPaletteEngine::selectionCandidates(
        selectionOf(text), planForText(), AppConfig::defaultConfig(), false);
    std::vector<PaletteItem> items;
    while (items.size() < count) {
        // Walks round the real candidates as often as needed. With 20 of them, entry 45 would be a
        // copy of number 5. At least one candidate must exist, or the remainder would divide by
        // zero.
        PaletteItem item = once[items.size() % once.size()];
        // The position makes the repeated ids differ, so copies of one candidate remain separate
        // entries.
        item.id.append("#").append(std::to_string(items.size()));
        items.push_back(std::move(item));
    }
    return items;
}

// Scoring and ordering alone, for 500 entries.
void BM_PaletteRank500(benchmark::State& state) {
    const std::vector<PaletteItem> items = candidates(500);
    const std::string_view query = queries[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(std::string(query));
    for (auto _ : state) {
        // Preparing the query is part of the timed work, as each keystroke brings a new query.
        const PaletteQuery prepared(query);
        benchmark::DoNotOptimize(prepared.rankedPositions(items));
    }
}
// The range 0 to 7 matches the eight queries. An index beyond them would read past the array, and
// a query added there is measured only once the ranges of all three benchmarks are widened.
BENCHMARK(BM_PaletteRank500)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

// The selection's candidates rebuilt and ranked, as on every keystroke.
void BM_PaletteCandidatesAndRank(benchmark::State& state) {
    const std::string text = thousandCharacterSelection();
    // The selection, plan and configuration remain the same while the user types, so they are
    // built outside the loop.
    const SelectionContext context = selectionOf(text);
    const ActionBarPlan plan = planForText();
    const AppConfig config = AppConfig::defaultConfig();
    const std::string_view query = queries[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(std::string(query));
    for (auto _ : state) {
        const PaletteQuery prepared(query);
        benchmark::DoNotOptimize(
            prepared.rank(ActionPaletteEngine::selectionCandidates(context, plan, config, false)));
    }
}
BENCHMARK(BM_PaletteCandidatesAndRank)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

// One keystroke of the palette: the query's instant results, the candidates of an analysed
// 1000-character selection with its real plan, and their ranking.
void BM_PaletteKeystroke(benchmark::State& state) {
    const std::string text = thousandCharacterSelection();
    // Answers that no path exists, so the figures do not depend on the files of the machine.
    const auto noFiles = [](const std::string&) { return false; };
    SelectionContext context;
    context.text = text;
    context.isEditable = true;
    // The analysis runs once, before the loop: a keystroke changes the query but not the
    // selection.
    context.analysis = TextContextDetector::analyze(text, "/home/user", noFiles);
    const std::optional<SelectionContext> selection = context;
    const AppConfig config = AppConfig::defaultConfig();
    const std::string_view query = queries[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(std::string(query));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ActionPaletteEngine::buildItems(query, selection, config, false, "/home/user", noFiles));
    }
}
BENCHMARK(BM_PaletteKeystroke)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

}  // namespace
