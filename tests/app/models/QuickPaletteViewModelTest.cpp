/*
 * Checks the state behind the quick palette: the query, the list built for it, the highlighted row
 * and the selection it all applies to. A test opens the palette with reset(), changes the query,
 * selection or highlight, and compares the list with one built directly by the engine from the
 * same input. So these tests pin when the list is rebuilt and where the highlight goes, not which
 * actions the engine offers. Closing clears the session but keeps configuration and language for
 * the next opening.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/models/QuickPaletteViewModel.h"
#include "core/palette/ActionPaletteEngine.h"

namespace glimmet {
namespace {

// Fills in the analysis by hand instead of running an analyser. The text is taken as already
// trimmed and on one line, and its byte length serves as the character count, which is exact for
// ASCII.
SelectionContext paletteSelection(const std::string& text, bool isEditable = true) {
    SelectionContext context;
    context.text = text;
    context.isEditable = isEditable;
    context.analysis.trimmedText = text;
    context.analysis.characterCount = static_cast<std::int64_t>(text.size());
    context.analysis.lineCount = 1;
    return context;
}

class QuickPaletteViewModelTest : public ::testing::Test {
  protected:
    QuickPaletteViewModel model{"/home/user", [](const std::string&) { return false; }};

    // Builds the expected list from the model's current selection, configuration and language, so
    // call it after the change under test. Home directory and callback match those given to the
    // model; if they differed, the two lists could differ as well.
    std::vector<PaletteItem> engineItems(const std::string& query) const {
        return ActionPaletteEngine::buildItems(query, model.selectionContext(), model.currentConfig(),
                                               model.isChineseUI(), "/home/user",
                                               [](const std::string&) { return false; });
    }
};

TEST_F(QuickPaletteViewModelTest, StartsAtRestWithTheChineseTexts) {
    EXPECT_TRUE(model.query().empty());
    EXPECT_TRUE(model.items().empty());
    EXPECT_EQ(model.selectedIndex(), 0);
    EXPECT_FALSE(model.selectionContext().has_value());
    EXPECT_TRUE(model.isChineseUI());
    EXPECT_FALSE(model.isPresented());
    // With an empty list index 0 points at nothing, so the selected item has to be empty too.
    EXPECT_FALSE(model.selectedItem().has_value());
}

TEST_F(QuickPaletteViewModelTest, ResetShowsTheCandidatesInBuiltOrder) {
    model.reset(paletteSelection("some plain words here"), AppConfig::defaultConfig(), false);
    EXPECT_FALSE(model.isChineseUI());
    EXPECT_EQ(model.items(), engineItems(""));
    // Other tests highlight rows 3 and 4 of this same list, so it has to be long enough for them.
    ASSERT_GT(model.items().size(), 5U);
    EXPECT_EQ(model.selectedItem(), model.items().front());
}

// A selection that comes after the palette opened rebuilds the list for it; the typed query stays.
TEST_F(QuickPaletteViewModelTest, ALateSelectionRebuildsTheListAndKeepsTheQuery) {
    // Opening without a selection and with an empty query yields no rows, so whatever appears
    // later comes from the steps below.
    model.reset(std::nullopt, AppConfig::defaultConfig(), false);
    ASSERT_TRUE(model.items().empty());
    model.setQuery("up");
    int contextSignals = 0;
    QObject::connect(&model, &QuickPaletteViewModel::selectionContextChanged, [&] { ++contextSignals; });
    model.setSelectionContext(paletteSelection("some plain words here"));
    // One signal for one new selection, so listeners are not told twice about the same change.
    EXPECT_EQ(contextSignals, 1);
    EXPECT_EQ(model.query(), "up");
    ASSERT_TRUE(model.selectionContext().has_value());
    EXPECT_EQ(model.items(), engineItems("up"));
    EXPECT_FALSE(model.items().empty());
}

// With row 3 highlighted, each query keeps, clamps or zeroes the highlight as its list allows.
TEST_F(QuickPaletteViewModelTest, TypingKeepsOrClampsTheHighlight) {
    model.reset(paletteSelection("some plain words here"), AppConfig::defaultConfig(), false);
    bool sawLong = false;
    bool sawShort = false;
    bool sawEmpty = false;
    for (const char* query : {"c", "copy", "uppercase", "zzqqxxjj", "s", "12+3"}) {
        // Set again in each round, because the query before may have lowered the highlight.
        model.setSelectedIndex(3);
        model.setQuery(query);
        const auto expected = engineItems(query);
        EXPECT_EQ(model.items(), expected) << query;
        const int count = static_cast<int>(expected.size());
        // The highlight stays at 3 if the list reaches that far and otherwise drops to the last
        // row: two rows give min(3, 1) = 1. An empty list is handled apart, as count - 1 would be
        // -1.
        const int want = count == 0 ? 0 : std::min(3, count - 1);
        EXPECT_EQ(model.selectedIndex(), want) << query;
        sawLong = sawLong || count > 3;
        sawShort = sawShort || (count > 0 && count <= 3);
        sawEmpty = sawEmpty || count == 0;
    }
    // The lists depend on what the engine offers. If that changes so that no query gives a long, a
    // short or an empty list, this fails instead of letting a case go untested.
    EXPECT_TRUE(sawLong && sawShort && sawEmpty) << "the queries no longer cover every case";
}

TEST_F(QuickPaletteViewModelTest, MovingWrapsAtBothEnds) {
    model.reset(paletteSelection("some plain words here"), AppConfig::defaultConfig(), false);
    const int count = static_cast<int>(model.items().size());
    struct Step {
        int from;
        int delta;
        int to;
    };
    // The last step moves by more than the whole list: 1 - count - 1 is -count, which wraps to row
    // 0. A single correction by count would also do here, but stepping back from row 0 needs a
    // result that is never negative.
    for (const Step step : {Step{0, 1, 1}, Step{count - 1, 1, 0}, Step{0, -1, count - 1}, Step{2, -1, 1},
                            Step{1, -count - 1, 0}}) {
        model.setSelectedIndex(step.from);
        model.moveSelection(step.delta);
        EXPECT_EQ(model.selectedIndex(), step.to) << step.from << " by " << step.delta;
    }
    model.setQuery("zzqqxxjj");
    ASSERT_TRUE(model.items().empty());
    // An empty list has no length to wrap by, so moving either way must leave the index at 0 and
    // not divide by zero.
    model.moveSelection(1);
    model.moveSelection(-1);
    EXPECT_EQ(model.selectedIndex(), 0);
    EXPECT_FALSE(model.selectedItem().has_value());
}

TEST_F(QuickPaletteViewModelTest, CloseEmptiesTheListButKeepsConfigurationAndLanguage) {
    AppConfig config = AppConfig::defaultConfig();
    // Differs from the default, so a close that put the default configuration back would be
    // noticed.
    config.maxVisibleActions = 3;
    model.reset(paletteSelection("some plain words here"), config, false);
    model.setPresented(true);
    model.setQuery("copy");
    model.setSelectedIndex(1);
    model.resetAfterClose();
    EXPECT_FALSE(model.isPresented());
    EXPECT_TRUE(model.query().empty());
    EXPECT_TRUE(model.items().empty());
    EXPECT_EQ(model.selectedIndex(), 0);
    EXPECT_FALSE(model.selectionContext().has_value());
    EXPECT_EQ(model.currentConfig(), config);
    EXPECT_FALSE(model.isChineseUI());
}

// The query is already empty when the palette reopens: the list must still come back.
TEST_F(QuickPaletteViewModelTest, ReopeningWithTheSameEmptyQueryShowsTheCandidatesAgain) {
    model.reset(paletteSelection("some plain words here"), AppConfig::defaultConfig(), false);
    // Moves the highlight off the first row, so that its return to 0 after reopening means
    // something.
    model.setSelectedIndex(4);
    model.resetAfterClose();
    int items = 0;
    // Connected after the close, so the signals counted belong to the reopening alone.
    QObject::connect(&model, &QuickPaletteViewModel::itemsChanged, [&items] { ++items; });
    model.reset(paletteSelection("some plain words here"), AppConfig::defaultConfig(), false);
    EXPECT_GE(items, 1);
    EXPECT_EQ(model.items(), engineItems(""));
    EXPECT_FALSE(model.items().empty());
    EXPECT_EQ(model.selectedIndex(), 0);
    // Setting the same empty query again must not lose the list.
    model.setQuery("");
    EXPECT_EQ(model.items(), engineItems(""));
}

// Hostile selections and queries end promptly and keep the invariant.
TEST_F(QuickPaletteViewModelTest, HostileInputStillBuildsAList) {
    // Over 200,000 bytes of mixed scripts, control characters and joined emoji, which a build with
    // steep costs per character would not finish promptly.
    std::string huge;
    while (huge.size() < 200000) {
        huge += "مرحبا 世界 \x01\x7f emoji 👩‍👩‍👧 ";
    }
    // The second text is not valid UTF-8: 0xFF and 0xFE never occur in it, and 0xC3 lacks the byte
    // that should follow.
    for (const std::string& selection : {std::string(""), std::string("\xff\xfe\xc3"), huge}) {
        model.reset(paletteSelection(selection), AppConfig::defaultConfig(), true);
        // Control characters, broken UTF-8, a very long word and ten brackets that are never
        // closed.
        for (const std::string& query : {std::string("\x01\x02\x1b[2J"), std::string("\xc3\x28\xa0\xa1"),
                                         std::string(300, 'a'), std::string("((((((((((1")}) {
            model.setQuery(query);
            const int count = static_cast<int>(model.items().size());
            // The highlight must name an existing row, or be 0 when there is none.
            EXPECT_TRUE(count == 0 ? model.selectedIndex() == 0 : model.selectedIndex() < count);
        }
    }
}

}  // namespace
}  // namespace glimmet
