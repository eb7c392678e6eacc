/*
 * Checks which entries the action palette offers for a selection and how a query filters and
 * orders them. candidateItems gives the unfiltered list, and buildItems narrows it with fuzzyScore
 * and puts instant results, such as a sum or a colour, in front. The ranking test takes the
 * candidate list and the scores as its reference and checks buildItems against them, so it holds
 * whatever actions the default configuration brings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/actions/ActionRegistry.h"
#include "core/palette/ActionPaletteEngine.h"

namespace glimmet {
namespace {

using namespace ActionPaletteEngine;
using Category = PaletteItem::Category;

// Reduces items to their IDs in order, so one comparison checks both which entries appear and
// their sequence.
std::vector<std::string> listedIDs(const std::vector<PaletteItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) {
        out.push_back(item.id);
    }
    return out;
}

// Fills the analysis directly instead of computing it: trimmedText is the text as given,
// characterCount is its length in bytes and lineCount is 1.
SelectionContext selectedText(const std::string& text, bool isEditable = false) {
    SelectionContext context;
    context.text = text;
    context.isEditable = isEditable;
    context.analysis.trimmedText = text;
    context.analysis.characterCount = static_cast<std::int64_t>(text.size());
    context.analysis.lineCount = 1;
    return context;
}

TEST(ActionPaletteEngineTest, CandidatesWithoutASelection) {
    AppConfig config = AppConfig::defaultConfig();
    // The palette offers paste on its own terms, whatever the capsule's setting says.
    config.showPasteInEmptyEditable = false;
    // A selection of only whitespace counts as blank, so none of the text actions appear. Paste
    // then depends on the clipboard holding text, which is switched off below to leave the list
    // empty.
    SelectionContext blank = selectedText(" \n", true);
    blank.hasClipboardText = true;
    EXPECT_EQ(listedIDs(candidateItems(blank, config, false)), (std::vector<std::string>{"paste"}));
    blank.hasClipboardText = false;
    EXPECT_TRUE(candidateItems(blank, config, false).empty());
    EXPECT_TRUE(candidateItems(std::nullopt, config, false).empty());
}

TEST(ActionPaletteEngineTest, CandidatesStartWithTheWholePlanAskedForEveryAction) {
    AppConfig config = AppConfig::defaultConfig();
    // A limit of 3 would push actions into the overflow if it were obeyed. The check for more than
    // 3 actions below makes sure the empty overflow really proves that planConfig lifts the limit.
    config.maxVisibleActions = 3;
    const SelectionContext context = selectedText("some plain words here", true);
    const ActionBarPlan plan = ActionRegistry::buildPlan(context, planConfig(config), false);
    ASSERT_GT(plan.allActions().size(), 3U);
    EXPECT_TRUE(plan.overflowActions.empty());  // 32 visible: everything is primary

    const std::vector<PaletteItem> items = candidateItems(context, config, false);
    // The loop indexes items by positions in the plan, so a shorter list must stop the test here.
    // Further entries may follow the plan's actions.
    ASSERT_GE(items.size(), plan.allActions().size());
    for (std::size_t i = 0; i < plan.allActions().size(); ++i) {
        EXPECT_EQ(items[i].id, plan.allActions()[i].id);
        EXPECT_EQ(
            items[i].execution,
            (PaletteItem::ExecutionPayload{PaletteItem::ExecutionPayload::action{plan.allActions()[i]}}));
    }
    const auto stats = std::find_if(items.begin(), items.end(),
                                    [](const PaletteItem& item) { return item.id == "palette.textStats"; });
    EXPECT_NE(stats, items.end());
}

// Fixes the home folder and a callback that answers false for each string, so results do not
// depend on the machine running the test.
std::vector<PaletteItem> build(std::string_view query, const std::optional<SelectionContext>& context,
                               const AppConfig& config = AppConfig::defaultConfig()) {
    return buildItems(query, context, config, false, "/home/user", [](const std::string&) { return false; });
}

TEST(ActionPaletteEngineTest, EmptyQueryListsTheCandidatesInBuiltOrder) {
    const SelectionContext context = selectedText("some plain words here", true);
    const auto candidates = candidateItems(context, AppConfig::defaultConfig(), false);
    EXPECT_EQ(build("", context), candidates);
    // A query of only whitespace behaves like an empty one: no filtering and no reordering.
    EXPECT_EQ(build(" \n\t ", context), candidates);
}

TEST(ActionPaletteEngineTest, InstantEntriesLeadWhateverTheCandidatesScore) {
    const SelectionContext context = selectedText("some plain words here", true);
    // "1+1" matches no candidate: the result stands alone.
    EXPECT_EQ(listedIDs(build("  1+1 \n", context)), (std::vector<std::string>{"instant.math"}));
    EXPECT_EQ(build("1+1", context).at(0).subtitle, "Calculate: 1+1 (Return to copy)");
    EXPECT_TRUE(build("1+1", context).at(0).canReplaceOriginal);
    EXPECT_EQ(listedIDs(build("1+1", std::nullopt)), (std::vector<std::string>{"instant.math"}));
    // The entry can replace the original only when there is something to replace; the editable
    // selection above allows it, no selection does not.
    EXPECT_FALSE(build("1+1", std::nullopt).at(0).canReplaceOriginal);

    const auto color = build("#ff8800", context);
    // Needed before color[0] is read. Other matches may follow the instant entry, so only the
    // first position is checked.
    ASSERT_FALSE(color.empty());
    EXPECT_EQ(color[0].id, "instant.color");
    EXPECT_EQ(color[0].title, "#FF8800");
    EXPECT_EQ(color[0].swatchColor->red, 255);

    // Without a selection only the instant entries or the paste entry are left.
    EXPECT_TRUE(build("zzz", std::nullopt).empty());
    SelectionContext blank = selectedText("", true);
    blank.hasClipboardText = true;
    // The letters p, s and t occur in that order in paste, which is enough for a match; copy has
    // letters that paste lacks, so nothing is left.
    EXPECT_EQ(listedIDs(build("pst", blank)), (std::vector<std::string>{"paste"}));
    EXPECT_TRUE(build("copy", blank).empty());
}

TEST(ActionPaletteEngineTest, CandidatesAreRankedByScoreAndKeepTheirOrderOnTies) {
    const SelectionContext context = selectedText("some plain words here", true);
    const AppConfig config = AppConfig::defaultConfig();
    const auto candidates = candidateItems(context, config, false);
    // Covers single letters, skipped letters, several words and non-Latin text, and zzz for a
    // query unlikely to match.
    for (const std::string_view query : {"c", "cpy", "polish", "ask ai", "trans case", "复制", "zzz"}) {
        const auto items = build(query, context, config);
        std::size_t matching = 0;
        for (const auto& candidate : candidates) {
            // A candidate matches when it has any score at all, so has_value() adds 1 or 0.
            matching += fuzzyScore(query, candidate).has_value();
        }
        // Equal counts, together with the lookup below, show that no match is dropped and no
        // instant entry slips in.
        ASSERT_EQ(items.size(), matching) << query;
        std::size_t previousPosition = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            // The index in the unfiltered list. std::find returns the end for an unknown item,
            // which makes the position equal to the size and fails the check below.
            const auto position = static_cast<std::size_t>(
                std::find(candidates.begin(), candidates.end(), items[i]) - candidates.begin());
            ASSERT_LT(position, candidates.size()) << query;
            if (i > 0) {
                const auto previous = fuzzyScore(query, items[i - 1]);
                const auto score = fuzzyScore(query, items[i]);
                // Each neighbouring pair must fall in score or, on a tie, keep the candidates'
                // order. With scores 50, 50, 40 the first two must be at rising positions, while
                // the third may come from anywhere.
                EXPECT_TRUE(*previous > *score || (*previous == *score && previousPosition < position))
                    << query << " at " << items[i].id;
            }
            previousPosition = position;
        }
    }
    // Hand-computed: "Word & Character Count" is an exact title's prefix for "word", 820 - 22 + 20.
    EXPECT_EQ(
        fuzzyScore("word", *std::find_if(candidates.begin(), candidates.end(),
                                         [](const auto& item) { return item.id == "palette.textStats"; })),
        820 - 22 + 20);
}

}  // namespace
}  // namespace glimmet
