/*
 * Checks the quick palette's root view at two levels. The plain tests call its static functions,
 * which turn a selection and a language flag into header, footer and empty-state text without a
 * widget. The widget tests share a fixture that shows a real view on a model: a test resets the
 * model, then types, clicks or paints, and reads the outcome from the model, the view or the calls
 * the fixture recorded. Those tests rely on real geometry, so the fixture shows the view and runs
 * the event loop before they start.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include "app/panels/QuickPaletteRootView.h"
#include "core/actions/TextStatistics.h"
#include "tests/app/CommonFonts.h"
#include "tests/app/ScrollBarArrows.h"

namespace glimmet {
namespace {

// Fills the analysis without doing any: trimmedText keeps its surrounding whitespace, lineCount
// stays 1 even for text with newlines, and characterCount is a count of bytes, so 45 copies of 字
// give 135. A test that expects trimmed or counted results can't be getting them from these
// fields.
SelectionContext rootSelection(const std::string& text, bool isEditable) {
    SelectionContext context;
    context.text = text;
    context.isEditable = isEditable;
    context.analysis.trimmedText = text;
    context.analysis.characterCount = static_cast<std::int64_t>(text.size());
    context.analysis.lineCount = 1;
    return context;
}

TEST(QuickPaletteRootViewTest, SelectionHeader) {
    struct Case {
        std::optional<std::string> text;
        bool hasSelection;
        std::string preview;
    };
    const std::string fortyFour(44, 'a');
    // One character past the longest preview shown whole. The cut keeps 43 characters and adds the
    // ellipsis, so 45 become 44 in all and the closing c must not appear.
    const std::string fortyFive = std::string(44, 'b') + "c";
    // Also 45 characters, but 135 bytes in UTF-8. A limit counted in bytes would cut it far too
    // early; the expected preview keeps 43 * 3 = 129 bytes, which ends on a whole character.
    const std::string cjk45 = [] {
        std::string s;
        for (int i = 0; i < 45; ++i) {
            s += "字";
        }
        return s;
    }();
    // Whitespace alone counts as no selection. Otherwise the ends are trimmed and a newline
    // becomes a space, while a carriage return or a tab inside the text is kept.
    const Case cases[] = {
        {std::nullopt, false, ""},
        {std::string(" \n\t \n"), false, ""},
        {std::string("  hello\nworld  "), true, "“hello world”"},
        {std::string("a\r\nb\tc"), true, "“a\r b\tc”"},
        {fortyFour, true, "“" + fortyFour + "”"},
        {fortyFive, true, "“" + std::string(43, 'b') + "…”"},
        {cjk45, true, "“" + cjk45.substr(0, 43 * 3) + "…”"},
        // Emoji sequences count as one character each.
        {std::string("👩‍👩‍👧"), true, "“👩‍👩‍👧”"},
    };
    for (const Case& c : cases) {
        const std::optional<SelectionContext> context =
            c.text ? std::optional(rootSelection(*c.text, false)) : std::nullopt;
        // The expected preview is the same in both passes: the language may change the summary,
        // not the quoted text.
        for (const bool chinese : {false, true}) {
            const PaletteSelectionHeader header = QuickPaletteRootView::selectionHeader(context, chinese);
            EXPECT_EQ(header.hasSelection, c.hasSelection) << c.text.value_or("<none>");
            EXPECT_EQ(header.preview, c.preview) << c.text.value_or("<none>");
            if (c.hasSelection) {
                // The summary counts the untrimmed text.
                EXPECT_EQ(header.summary, TextTransformer::statistics(*c.text).compactSummary(chinese));
            } else {
                // With nothing selected there is nothing to count, for whitespace text as well as
                // for a missing context.
                EXPECT_TRUE(header.summary.empty());
            }
        }
    }
    EXPECT_EQ(QuickPaletteRootView::selectionHeader(std::nullopt, false).hint,
              "No text selected · Type a math expression or HEX/RGB color to evaluate");
    EXPECT_EQ(QuickPaletteRootView::selectionHeader(std::nullopt, true).hint,
              "未检测到选区 · 可直接输入数学算式或 HEX/RGB 色值即时计算预览");
}

TEST(QuickPaletteRootViewTest, FooterNamesTheLinuxKeysAndOffersReplaceOnlyForEditableText) {
    using Hints = std::vector<PaletteKeyHint>;
    EXPECT_EQ(
        QuickPaletteRootView::footerHints(rootSelection("x", true), false),
        (Hints{{"↑↓", "Navigate"}, {"Enter", "Run"}, {"Alt+Enter", "Replace"}, {"Ctrl+1–9", "Quick Jump"}}));
    EXPECT_EQ(QuickPaletteRootView::footerHints(rootSelection("x", false), false),
              (Hints{{"↑↓", "Navigate"}, {"Enter", "Run"}, {"Ctrl+1–9", "Quick Jump"}}));
    // No selection gives the same three hints as text that can't be edited.
    EXPECT_EQ(QuickPaletteRootView::footerHints(std::nullopt, true),
              (Hints{{"↑↓", "选择"}, {"Enter", "执行"}, {"Ctrl+1–9", "直达"}}));
    // Index 2 lies between Run and Quick Jump. The replace hint takes that place for editable text
    // and pushes Quick Jump to index 3.
    EXPECT_EQ(QuickPaletteRootView::footerHints(rootSelection("x", true), true)[2],
              (PaletteKeyHint{"Alt+Enter", "直接替换"}));
    // English keeps the singular for exactly 1, so 0 takes the plural. The Chinese text has one
    // form for 1 and 37 alike.
    EXPECT_EQ(QuickPaletteRootView::itemCountText(0, false), "0 actions");
    EXPECT_EQ(QuickPaletteRootView::itemCountText(1, false), "1 action");
    EXPECT_EQ(QuickPaletteRootView::itemCountText(2, false), "2 actions");
    EXPECT_EQ(QuickPaletteRootView::itemCountText(1, true), "1 项动作");
    EXPECT_EQ(QuickPaletteRootView::itemCountText(37, true), "37 项动作");
    // An empty list with something typed matched nothing; with nothing typed, nothing was selected.
    EXPECT_EQ(QuickPaletteRootView::emptyStateText(false, true), "No matching actions");
    // The first argument is the language, the second whether something was typed.
    EXPECT_EQ(QuickPaletteRootView::emptyStateText(true, true), "未找到匹配的动作");
    EXPECT_EQ(QuickPaletteRootView::emptyStateText(false, false), "No text selected");
    EXPECT_EQ(QuickPaletteRootView::emptyStateText(true, false), "未检测到选区");
}

// Owns a model, a shown view on it and a record of the view's callbacks. Members are destroyed in
// reverse order, so the view goes first, while the model and the records its callbacks write to
// still exist.
class QuickPaletteRootViewWidgetTest : public ::testing::Test {
  protected:
    QuickPaletteRootViewWidgetTest() {
        view.show();
        QCoreApplication::processEvents();
    }

    // Paints the view into an image with an alpha channel. The fill matters: a new QImage holds
    // undefined pixels, and a pixel the view leaves alone reads as alpha 0 only after a
    // transparent start.
    QImage render() {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view.render(&image);
        return image;
    }

    QuickPaletteViewModel model{"/home/user", [](const std::string&) { return false; }};
    // One entry for each chosen item, in order: its id and the modifiers held at the time.
    std::vector<std::pair<std::string, ActionModifierState>> chosen;
    int closes = 0;
    QuickPaletteRootView view{
        model, [this](const PaletteItem& item, ActionModifierState m) { chosen.emplace_back(item.id, m); },
        [this] { ++closes; }};
};

TEST_F(QuickPaletteRootViewWidgetTest, TypingRebuildsAndTheClearButtonFollowsTheQuery) {
    model.reset(rootSelection("some plain words here", true), AppConfig::defaultConfig(), false);
    EXPECT_TRUE(view.clearButton().isHidden());
    view.searchField().setFocus();
    QTest::keyClicks(&view.searchField(), "u");
    EXPECT_EQ(model.query(), "u");
    EXPECT_FALSE(view.clearButton().isHidden());
    // One click has to bring three things back together: the model's query, the button's own
    // visibility and the field's text, which must be empty for the placeholder to show.
    QTest::mouseClick(&view.clearButton(), Qt::LeftButton);
    EXPECT_TRUE(model.query().empty());
    EXPECT_TRUE(view.clearButton().isHidden());
    EXPECT_TRUE(view.searchField().text().isEmpty());
    EXPECT_EQ(view.searchField().placeholderText().toStdString(),
              QuickPaletteRootView::placeholderText(false));
}

// The search field's hint is whole in both languages and each common font: nothing of it is cut at
// the field's end.
class QuickPaletteRootViewInEveryFontTest
    : public QuickPaletteRootViewWidgetTest,
      public ::testing::WithParamInterface<testing_support::CommonFont> {};

TEST_P(QuickPaletteRootViewInEveryFontTest, TheSearchHintFitsItsFieldInBothLanguages) {
    // A font that runsInFont turns down ends the test early without a failure.
    if (!testing_support::runsInFont(GetParam())) {
        return;
    }
    for (const bool zh : {false, true}) {
        model.reset(rootSelection("words", false), AppConfig::defaultConfig(), zh);
        // Events still queued after the reset are handled first, so that the width read below is a
        // settled one.
        QCoreApplication::processEvents();
        const QLineEdit& field = view.searchField();
        const QString hint = field.placeholderText();
        ASSERT_FALSE(hint.isEmpty());
        // Room for the text is the field's width less its text margins and 4 more pixels. A field
        // 300 wide with margins of 30 and 26 leaves 240, and a hint of exactly 240 still passes.
        const int room = field.width() - field.textMargins().left() - field.textMargins().right() - 4;
        EXPECT_LE(field.fontMetrics().horizontalAdvance(hint), room)
            << hint.toStdString() << " in " << room << " pixels";
    }
}

INSTANTIATE_TEST_SUITE_P(CommonFonts, QuickPaletteRootViewInEveryFontTest,
                         ::testing::ValuesIn(testing_support::commonUIFonts), testing_support::fontTestName);

TEST_F(QuickPaletteRootViewWidgetTest, EscapeChipClosesAndPresentingFocusesTheField) {
    model.reset(rootSelection("words", false), AppConfig::defaultConfig(), true);
    // The chip is a rectangle in the view's own coordinates, so the click goes to the view itself,
    // at the chip's centre.
    QTest::mouseClick(&view, Qt::LeftButton, {}, view.escapeChipRect().center().toPoint());
    EXPECT_EQ(closes, 1);
    view.activateWindow();
    model.setPresented(true);
    // Read straight after setPresented with no turn of the event loop between, so the progress
    // must already be complete.
    EXPECT_EQ(view.presentationProgress(), 1);
    EXPECT_TRUE(view.searchField().hasFocus() || QApplication::focusWidget() == &view.searchField());
}

TEST_F(QuickPaletteRootViewWidgetTest, HoverSelectsAndClickChoosesWithTheHeldModifiers) {
    model.reset(rootSelection("some plain words here", true), AppConfig::defaultConfig(), false);
    PaletteListView& list = view.list();
    // Rows count from zero, so index 2 is the third. The events below go to the viewport, and the
    // point is used in its coordinates.
    const QPoint third = list.rowRect(2).center().toPoint();
    QMouseEvent move(QEvent::MouseMove, QPointF(third), list.viewport()->mapToGlobal(QPointF(third)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers the event before it returns, so the selection can be checked at once.
    QApplication::sendEvent(list.viewport(), &move);
    EXPECT_EQ(model.selectedIndex(), 2);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::AltModifier, third);
    // Stops the test if nothing was recorded, since the next lines read the first entry.
    ASSERT_EQ(chosen.size(), 1U);
    EXPECT_EQ(chosen[0].first, model.items()[2].id);
    EXPECT_EQ(chosen[0].second, ActionModifierState::option);
    // A click beside every row chooses nothing.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(chosen.size(), 1U);
}

TEST_F(QuickPaletteRootViewWidgetTest, OnlyTheRowsInViewAreBuiltAndTheHighlightScrollsIntoView) {
    model.reset(rootSelection("some plain words here", true), AppConfig::defaultConfig(), false);
    // The bounds below mean something only when the list is much longer than the part that fits.
    ASSERT_GT(model.items().size(), 20U);
    render();
    const int built = view.list().builtRowCount();
    EXPECT_GT(built, 4);
    EXPECT_LT(built, 10);
    // Selecting the last item must scroll by itself. Its rectangle is read afterwards and has to
    // lie wholly inside the viewport, not just touch it.
    model.setSelectedIndex(static_cast<int>(model.items().size()) - 1);
    const QRectF last = view.list().rowRect(model.selectedIndex());
    EXPECT_TRUE(QRectF(view.list().viewport()->rect()).contains(last)) << last.y();
    render();
    // The limit holds after the jump to the end too, so the count doesn't grow with the rows that
    // have been passed.
    EXPECT_LT(view.list().builtRowCount(), 10);
}

// Measured from outside, the palette's list had the desktop style's arrowed scroll bar.
TEST_F(QuickPaletteRootViewWidgetTest, TheListsScrollBarIsAThinHandleWithoutArrows) {
    model.reset(rootSelection("some plain words here", true), AppConfig::defaultConfig(), false);
    render();
    QScrollBar& bar = *view.list().verticalScrollBar();
    // A maximum of 0 would mean there is nothing to scroll, and the checks below would not be
    // about a bar in use.
    ASSERT_GT(bar.maximum(), 0) << "the list scrolls";
    EXPECT_FALSE(testing_support::hasArrowButtons(bar));
    EXPECT_LE(bar.sizeHint().width(), 8);
}

TEST_F(QuickPaletteRootViewWidgetTest, EmptyStateAndBothAppearancesPaint) {
    model.reset(std::nullopt, AppConfig::defaultConfig(), false);
    EXPECT_TRUE(view.showsEmptyState());
    EXPECT_FALSE(view.header().hasSelection);
    // Painted before the switch to dark. The same view and model give both images, so a difference
    // at the same pixel comes from the appearance.
    const QImage light = render();
    view.setDarkAppearance(true);
    const QImage dark = render();
    // The panel's middle takes the tint of its appearance.
    const QColor lightMiddle = light.pixelColor(280, 300);
    const QColor darkMiddle = dark.pixelColor(280, 300);
    // Lightness runs from 0 to 255. The gap between 60 and 200 allows a change of tint but not a
    // panel that ignores its appearance.
    EXPECT_GT(lightMiddle.lightness(), 200);
    EXPECT_LT(darkMiddle.lightness(), 60);
    // The margin stays see-through for the window manager's compositor.
    EXPECT_EQ(light.pixelColor(1, 1).alpha(), 0);
}

}  // namespace
}  // namespace glimmet
