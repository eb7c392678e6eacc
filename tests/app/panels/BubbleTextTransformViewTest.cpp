/*
 * Checks a card that offers text transforms as chips, with statistics on the source and a pane
 * showing the output. Each test hands over source, output and applied kind with setContent, then
 * reads back labels, values, chips and sizes. A chip click does not transform anything in the
 * fixture's view: the callback just records the requested kind. Labels depend on the language held
 * in the user defaults, which is set before setContent is called.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <set>

#include "../QtApplicationEnvironment.h"
#include "app/panels/BubbleLabelButton.h"
#include "app/panels/BubbleTextTransformView.h"
#include "app/platform/MemoryUserDefaults.h"

namespace glimmet {
namespace {

class BubbleTextTransformViewTest : public testing::Test {
  protected:
    BubbleTextTransformViewTest() { view.resize(360, 300); }

    std::vector<std::string> statisticLabels() const {
        std::vector<std::string> labels;
        for (const auto& cell : view.shownStatistics()) {
            labels.push_back(cell.label);
        }
        return labels;
    }

    MemoryUserDefaults defaults;
    std::vector<TextTransformKind> requested;
    BubbleTextTransformView view{defaults, false,
                                 [this](TextTransformKind kind) { requested.push_back(kind); }};
};

TEST_F(BubbleTextTransformViewTest, LabelsFollowTheStoredInterfaceLanguage) {
    // With no stored language the labels are Chinese, as they are for tags starting with zh in
    // either case. The other languages, here "en" and "fr", get English.
    const struct {
        std::optional<std::string> stored;
        std::vector<std::string> labels;
    } cases[] = {
        {std::nullopt, {"字符", "词数", "行数", "UTF-8"}}, {"en", {"Chars", "Words", "Lines", "UTF-8"}},
        {"ZH-Hant", {"字符", "词数", "行数", "UTF-8"}},    {"zh", {"字符", "词数", "行数", "UTF-8"}},
        {"fr", {"Chars", "Words", "Lines", "UTF-8"}},
    };
    for (const auto& c : cases) {
        if (c.stored) {
            defaults.setString("glimmet.language", *c.stored);
        } else {
            // The defaults are shared by the rows, so the key has to be removed for this row to be
            // independent of its place in the table.
            defaults.remove("glimmet.language");
        }
        view.setContent("hello world", "", std::nullopt);
        EXPECT_EQ(statisticLabels(), c.labels) << c.stored.value_or("(none)");
        ASSERT_FALSE(view.chips().empty());
        // Matches just the two spellings used in the table: a row spelled "Zh" would be expected
        // to have English chips.
        const bool chinese = !c.stored || c.stored->starts_with("zh") || c.stored->starts_with("ZH");
        EXPECT_EQ(view.chips()[0].label, compactChipLabel(view.chips()[0].kind, chinese));
    }
}

TEST_F(BubbleTextTransformViewTest, StatisticsDescribeTheSourceNotTheOutput) {
    view.setContent("中文", "", std::nullopt);
    // Two characters of three UTF-8 bytes each: index 0 counts 2 characters and index 3 gives 6
    // bytes.
    EXPECT_EQ(view.shownStatistics()[0].value, "2");
    EXPECT_EQ(view.shownStatistics()[3].value, "6 B");
    view.setContent("中文", "a much longer output text", TextTransformKind::base64Encode);
    EXPECT_EQ(view.shownStatistics()[0].value, "2");
    EXPECT_EQ(view.shownStatistics()[3].value, "6 B");
    EXPECT_EQ(view.shownOutput(), "a much longer output text");
}

TEST_F(BubbleTextTransformViewTest, BeforeATransformThePaneShowsTheSourceAndNoChipIsSelected) {
    view.setContent("Some Selected Text", "", std::nullopt);
    EXPECT_EQ(view.shownOutput(), "Some Selected Text");
    for (const auto& chip : view.chips()) {
        EXPECT_FALSE(chip.selected);
    }
}

TEST_F(BubbleTextTransformViewTest, TheAppliedChipIsHighlightedAndClickingItAsksAgain) {
    view.setContent("Some Selected Text", "SOME SELECTED TEXT", TextTransformKind::uppercase);
    // Starts at the size, meaning none found, so the assertion after the loop stops the test
    // before chipButton gets an index out of range.
    std::size_t selectedIndex = view.chips().size();
    for (std::size_t i = 0; i < view.chips().size(); ++i) {
        if (view.chips()[i].selected) {
            EXPECT_EQ(view.chips()[i].kind, TextTransformKind::uppercase);
            selectedIndex = i;
        }
    }
    ASSERT_LT(selectedIndex, view.chips().size());
    EXPECT_EQ(view.chipButton(selectedIndex).look().background, QColor(38, 184, 171));
    view.chipButton(selectedIndex).click();
    // Runs pending events before the check, so a request that is delivered through the event loop
    // has arrived too.
    QCoreApplication::processEvents();
    EXPECT_EQ(requested, std::vector<TextTransformKind>{TextTransformKind::uppercase});
}

TEST_F(BubbleTextTransformViewTest, AChipClickThatReplacesItsOwnContentIsSafe) {
    // The callback needs the view that is still being constructed, so it captures this pointer by
    // reference. It must be set before the first click, as it is null until then.
    BubbleTextTransformView* target = nullptr;
    BubbleTextTransformView replacing{
        defaults, true, [&target](TextTransformKind kind) { target->setContent("abc", "ABC", kind); }};
    target = &replacing;
    replacing.setContent("abc", "", std::nullopt);
    // Copied before the click, because the callback calls setContent while the click is being
    // handled and the chips may be replaced.
    const TextTransformKind first = replacing.chips()[0].kind;
    replacing.chipButton(0).click();
    QCoreApplication::processEvents();
    EXPECT_EQ(replacing.shownOutput(), "ABC");
    EXPECT_TRUE(replacing.chips()[0].selected);
    EXPECT_EQ(replacing.chips()[0].kind, first);
}

// Chips past the card's width could not be reached: they wrap into rows inside the view.
TEST_F(BubbleTextTransformViewTest, ChipsWrapIntoRowsThatStayInsideTheCard) {
    view.setContent(R"({"key": "a%20b", "other": "Some Value"})", "", std::nullopt);
    view.show();
    // A temporary view with a one-character text gives the height to compare with. Its callback is
    // empty because no chip in it is clicked.
    const int oneRowHeight = [&] {
        BubbleTextTransformView few{defaults, false, {}};
        few.setContent("x", "", std::nullopt);
        return few.heightForWidth(360);
    }();
    ASSERT_GT(view.chips().size(), 6U);
    // The view gets the height it asks for at this width, and events are run so that the layout
    // has settled before positions are read.
    view.resize(360, view.heightForWidth(360));
    QCoreApplication::processEvents();
    std::set<int> rows;
    for (std::size_t i = 0; i < view.chips().size(); ++i) {
        // A widget's geometry is relative to its parent, so the parent's position is added to get
        // coordinates in the view.
        const QRect chip = view.chipButton(i).geometry().translated(view.chipButton(i).parentWidget()->pos());
        EXPECT_TRUE(view.chipButton(i).isVisible()) << i;
        EXPECT_GE(chip.left(), 0) << i;
        // QRect::right() is the last column inside the rectangle, so the limit for a width of 360
        // is 359.
        EXPECT_LE(chip.right(), view.width() - 1) << "chip " << i << " ends past the card";
        // Chips in one row share a top edge, so the number of distinct tops is the number of rows.
        rows.insert(chip.top());
    }
    EXPECT_GT(rows.size(), 1U) << "the chips wrap";
    EXPECT_GT(view.heightForWidth(360), oneRowHeight) << "the body grows by the rows it needs";
}

TEST_F(BubbleTextTransformViewTest, TheOutputPaneStaysBetween68And168) {
    view.setContent("a", "", std::nullopt);
    EXPECT_EQ(view.outputPaneHeight(), 68);
    std::string longText;
    for (int i = 0; i < 200; ++i) {
        longText += "line " + std::to_string(i) + "\n";
    }
    view.setContent(longText, "", std::nullopt);
    EXPECT_EQ(view.outputPaneHeight(), 168);
    // Five lines must give a height strictly between the limits, which shows that the pane follows
    // its text and does not just switch between 68 and 168.
    view.setContent("one\ntwo\nthree\nfour\nfive", "", std::nullopt);
    EXPECT_GT(view.outputPaneHeight(), 68);
    EXPECT_LT(view.outputPaneHeight(), 168);
}

}  // namespace
}  // namespace glimmet
