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

std::vector<std::string> listedIDs(const std::vector<PaletteItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) {
        out.push_back(item.id);
    }
    return out;
}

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
    SelectionContext blank = selectedText(" \n", true);
    blank.hasClipboardText = true;
    EXPECT_EQ(listedIDs(candidateItems(blank, config, false)), (std::vector<std::string>{"paste"}));
    blank.hasClipboardText = false;
    EXPECT_TRUE(candidateItems(blank, config, false).empty());
    EXPECT_TRUE(candidateItems(std::nullopt, config, false).empty());
}

TEST(ActionPaletteEngineTest, CandidatesStartWithTheWholePlanAskedForEveryAction) {
    AppConfig config = AppConfig::defaultConfig();
    config.maxVisibleActions = 3;
    const SelectionContext context = selectedText("some plain words here", true);
    const ActionBarPlan plan = ActionRegistry::buildPlan(context, planConfig(config), false);
    ASSERT_GT(plan.allActions().size(), 3U);
    EXPECT_TRUE(plan.overflowActions.empty());  // 32 visible: everything is primary

    const std::vector<PaletteItem> items = candidateItems(context, config, false);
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

}  // namespace
}  // namespace glimmet
