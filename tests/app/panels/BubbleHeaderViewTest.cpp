/*
 * Checks a bubble's header: how its title, language pair and engine name share the width, which
 * menu it offers, and how its status dot pulses. A test fills an inputs value and passes it to
 * setInputs, which rebuilds the header only if something differs; the callbacks are set
 * separately. The width rules are tested first as plain numbers, then on real headers in the fonts
 * that are present. The menus are built on demand and their rows triggered directly, and the pulse
 * moves only with the virtual scheduler.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QMenu>
#include <optional>

#include "../CommonFonts.h"
#include "../QtApplicationEnvironment.h"
#include "app/models/TargetLanguageOption.h"
#include "app/panels/BubbleHeaderStatusDot.h"
#include "app/panels/BubbleHeaderView.h"
#include "app/panels/BubbleMenuChip.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "app/ui/GlimmetFonts.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using HeaderInputs = BubbleHeaderView::Inputs;

// Returned by value, so each test changes its own copy. The loading and dark flags keep their
// defaults.
HeaderInputs translationHeader() {
    HeaderInputs inputs;
    inputs.title = "翻译";
    inputs.subtitle = "英语 → 中文";
    inputs.engineTag = "DeepL";
    inputs.kind = BubbleContentKind::translation;
    inputs.targetLanguageCode = "EN-GB";
    return inputs;
}

class BubbleHeaderViewTest : public testing::Test {
  protected:
    VirtualScheduler scheduler;
    MemoryUserDefaults defaults;
    // Built from the two members above, which therefore have to be declared first. A test that
    // changes `defaults` changes what this header reads.
    BubbleHeaderView header{scheduler, defaults};
};

TEST_F(BubbleHeaderViewTest, RebuildsOnlyWhenAnInputChanges) {
    header.setInputs(translationHeader());
    // The first setInputs may rebuild, so the count is taken after it and the checks look only at
    // differences.
    const int rebuilds = header.rebuildCount();
    header.setInputs(translationHeader());
    header.setOnRetranslate([](const std::string&) {});  // functions are not inputs
    EXPECT_EQ(header.rebuildCount(), rebuilds);
    HeaderInputs dark = translationHeader();
    dark.isDark = true;
    header.setInputs(dark);
    EXPECT_EQ(header.rebuildCount(), rebuilds + 1);
}

TEST_F(BubbleHeaderViewTest, HidesAnEmptySubtitleAndTagAndDrawsNoEscapes) {
    HeaderInputs inputs = translationHeader();
    header.setInputs(inputs);
    EXPECT_TRUE(header.showsSubtitle());
    EXPECT_TRUE(header.showsEngineTag());
    inputs.subtitle.clear();
    inputs.engineTag.clear();
    // The first escape sequence runs up to the BEL and goes with all its text; the second sits
    // inside the word, whose halves must join again. The newline becomes a space, which leaves
    // "Title line".
    inputs.title = "\x1b]0;pwned\x07Ti\x1b[1mtle\nline";
    header.setInputs(inputs);
    EXPECT_FALSE(header.showsSubtitle());
    EXPECT_FALSE(header.showsEngineTag());
    EXPECT_EQ(header.titleText(), QStringLiteral("Title line"));
}

TEST(BubbleHeaderRow, TheLanguagePairStaysWholeThenTheEngineNameWhileTheTitleGivesWay) {
    using Widths = BubbleHeaderView::TextWidths;
    // The widths stand in the order title, language pair, engine name.
    struct Case {
        const char* name;
        Widths ideal;
        double budget;
        Widths fitted;
    };
    // The rows agree with one rule. The engine gets its ideal width, but at most the larger of
    // what the pair leaves and a quarter of the budget; the pair then takes what it needs of the
    // rest, and the title gets the remainder. For {40, 300, 100} in 250, the pair leaves nothing,
    // so the engine gets 250 / 4 = 62.5, the pair 187.5 and the title 0. A negative budget counts
    // as zero.
    const Case cases[] = {
        {"room for all", {100, 100, 60}, 300, {100, 100, 60}},
        {"the title gives way first", {100, 100, 60}, 230, {70, 100, 60}},
        {"all of it before the name is cut", {100, 100, 60}, 180, {20, 100, 60}},
        {"a long name takes what the pair leaves", {100, 100, 200}, 250, {0, 100, 150}},
        {"a short left group leaves the name whole", {30, 20, 200}, 250, {30, 20, 200}},
        {"a long pair leaves the name a quarter", {40, 300, 100}, 250, {0, 187.5, 62.5}},
        {"a short name keeps its width", {40, 300, 30}, 250, {0, 220, 30}},
        {"the title gives way to the pair", {150, 100, 0}, 150, {50, 100, 0}},
        {"no tag", {100, 100, 0}, 210, {100, 100, 0}},
        {"nothing left", {100, 100, 60}, -5, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // No tolerance is needed: 62.5 and 187.5 are exact in binary.
        EXPECT_EQ(BubbleHeaderView::fitTexts(c.ideal, c.budget), c.fitted) << c.name;
    }
}

TEST_F(BubbleHeaderViewTest, TextsAreCutAtAWordWhereOneFits) {
    // The limits below are measured with these same metrics, so the test does not depend on one
    // font's pixel widths.
    const QFontMetrics metrics(glimmetSystemFont(11.5, QFont::Medium));
    const QString pair = QStringLiteral("English → Español");
    EXPECT_EQ(BubbleHeaderView::elidedAtWord(metrics, pair, metrics.horizontalAdvance(pair)), pair);
    const QString ellipsis(QChar(0x2026));
    // The ellipsis follows the last word directly, so the space after the arrow is not part of the
    // width. This is the smallest width that holds both words, and one pixel less must drop the
    // arrow.
    const int twoWords = metrics.horizontalAdvance(QStringLiteral("English →") + ellipsis);
    EXPECT_EQ(BubbleHeaderView::elidedAtWord(metrics, pair, twoWords),
              QStringLiteral("English →") + ellipsis);
    EXPECT_EQ(BubbleHeaderView::elidedAtWord(metrics, pair, twoWords - 1),
              QStringLiteral("English") + ellipsis);
    // Not even the first word: cut inside it.
    const QString cut = BubbleHeaderView::elidedAtWord(metrics, pair, metrics.horizontalAdvance("Eng") + 8);
    EXPECT_TRUE(cut.endsWith(ellipsis));
    // No space is left in the text, so the cut fell within the first word. How many letters remain
    // depends on the font and is not checked.
    EXPECT_FALSE(cut.contains(QLatin1Char(' ')));
}

// Real headers at the translation bubble's width; `besideThePair` is where the engine's name fits
// beside the pair in DejaVu Sans (elsewhere it goes whole onto a line of its own).
struct BubbleWidthHeader {
    const char* title;
    const char* subtitle;
    const char* engineTag;
    bool besideThePair;
};
constexpr BubbleWidthHeader bubbleWidthHeaders[] = {
    {"Translate", "English → Spanish", "Apertium (on-device)", true},
    {"Translate", "English → Español", "Apertium (on-device)", true},
    {"翻译", "英语 → 西班牙语", "Apertium（本机）", true},
    {"Glimmet 即时翻译", "English → 简体中文", "gpt-4o-mini", true},
    {"Glimmet Translate", "Português → 简体中文", "qwen2.5-72b-instruct", false},
    {"即时翻译", "Français → English", "DeepL Free", true},
};

// The language pair whole; the engine's name whole, beside the pair or (seen cut: "Apertium…",
// "Apertium（本机") on a line of its own below; the title whole, its first words, or given way
// whole. Whether the engine's name fits beside the pair is checked where `besideThePair` is given.
// The shown engine's name is returned.
QString expectPairWholeAtTheBubblesWidth(BubbleHeaderView& header, const BubbleWidthHeader& c,
                                         std::optional<bool> besideThePair) {
    HeaderInputs inputs = translationHeader();
    inputs.title = c.title;
    inputs.subtitle = c.subtitle;
    inputs.engineTag = c.engineTag;
    // The same code for every row, whatever its subtitle says, so that the menu chip takes the
    // same room each time.
    inputs.targetLanguageCode = "zh-Hans";
    header.setInputs(inputs);
    // The width is fixed before the height is asked for, since the engine's name may need a second
    // line at this width and the preferred height grows with it.
    header.setFixedWidth(372);
    header.resize(372, header.sizeHint().height());
    header.show();
    EXPECT_EQ(header.shownSubtitle(), QString::fromUtf8(c.subtitle)) << "both languages, whole";
    const QString engine = QString::fromUtf8(c.engineTag);
    const QString shownEngine = header.shownEngineTag();
    const QString ellipsis(QChar(0x2026));
    // This asks whether an expectation was given, not whether it is true: false still checks that
    // the name sits on its own line, and only nullopt skips the check.
    if (besideThePair) {
        EXPECT_EQ(!header.showsEngineTagOnItsOwnLine(), *besideThePair) << shownEngine.toStdString();
    }
    EXPECT_EQ(shownEngine, engine) << "never cut";
    // On a line of its own the header is two lines tall.
    EXPECT_EQ(header.sizeHint().height() >= 2 * header.menuChip()->sizeHint().height(),
              header.showsEngineTagOnItsOwnLine());
    const QString title = QString::fromUtf8(c.title);
    const QString shownTitle = header.shownTitle();
    // A cut title must end where the original has a space. If a seven-letter word is kept, the
    // shown text has 8 characters with its ellipsis, and index 7 of the original must be that
    // space.
    EXPECT_TRUE(shownTitle.isEmpty() || shownTitle == title ||
                (shownTitle.endsWith(ellipsis) && title.at(shownTitle.size() - 1) == QLatin1Char(' ')))
        << shownTitle.toStdString();
    EXPECT_TRUE(shownEngine == engine || shownTitle.isEmpty()) << "the title gives way first";
    // The ASSERT macros return without a value, so they cannot be used in a function that returns
    // a QString. The check for null below takes their place and keeps the geometry from being read
    // through a null pointer.
    EXPECT_NE(header.menuChip(), nullptr);
    if (header.menuChip() != nullptr) {
        // QRect::right() is left + width - 1, so an item that touches the edge ends at width() -
        // 1.
        EXPECT_EQ(header.menuChip()->geometry().right(), header.width() - 1) << "the menu ends the row";
        EXPECT_GT(header.menuChip()->geometry().left(), 0);
    }
    return shownEngine;
}

// At the translation bubble's width a real header shows the language pair whole, and the engine's
// name and the title whole or cut at a word. The widths are DejaVu Sans's.
TEST_F(BubbleHeaderViewTest, AtTheBubblesWidthTheLanguagePairStaysWhole) {
    // `besideThePair` holds for this font's widths only, so without the font the test ends before
    // the first row.
    if (!testing_support::runsInFont(testing_support::dejaVuSans)) {
        return;
    }
    // One header serves all rows, so each row also checks that nothing of the previous layout
    // stays behind, such as a second line.
    for (const BubbleWidthHeader& c : bubbleWidthHeaders) {
        SCOPED_TRACE(c.engineTag);
        expectPairWholeAtTheBubblesWidth(header, c, c.besideThePair);
    }
}

// Joins the header fixture with a font parameter, so the parameterized test has both `header` and
// GetParam().
class BubbleHeaderInEveryFontTest : public BubbleHeaderViewTest,
                                    public ::testing::WithParamInterface<testing_support::CommonFont> {};

// In each common font the pair stays whole and the rest gives way in its order; an engine
// name too long to sit beside the pair in any of them takes a line of its own.
TEST_P(BubbleHeaderInEveryFontTest, AtTheBubblesWidthTheLanguagePairStaysWholeAndTheRestGivesWayInOrder) {
    if (!testing_support::runsInFont(GetParam())) {
        return;
    }
    for (const BubbleWidthHeader& c : bubbleWidthHeaders) {
        SCOPED_TRACE(c.engineTag);
        // Whether the name fits beside the pair varies with the font, so no expectation is passed.
        expectPairWholeAtTheBubblesWidth(header, c, std::nullopt);
    }
    const BubbleWidthHeader longer{"Glimmet Translate", "Português → 简体中文",
                                   "qwen2.5-72b-instruct-preview-2025-04", false};
    SCOPED_TRACE(longer.engineTag);
    // The helper reads only its last argument and not the struct's flag, so the expectation has to
    // be passed here as well.
    expectPairWholeAtTheBubblesWidth(header, longer, false);
}

INSTANTIATE_TEST_SUITE_P(CommonFonts, BubbleHeaderInEveryFontTest,
                         ::testing::ValuesIn(testing_support::commonUIFonts), testing_support::fontTestName);

TEST_F(BubbleHeaderViewTest, OffersAMenuOnlyOnTranslationsAndPolishResults) {
    // Walking the whole enum means that a kind added later is expected to have no menu until this
    // test says otherwise.
    for (const BubbleContentKind kind : allCases<BubbleContentKind>()) {
        HeaderInputs inputs;
        inputs.kind = kind;
        header.setInputs(inputs);
        const bool expected = kind == BubbleContentKind::translation || kind == BubbleContentKind::polish;
        EXPECT_EQ(header.menuChip() != nullptr, expected) << rawValue(kind);
    }
}

TEST_F(BubbleHeaderViewTest, TheLanguageChipAndRowsFollowTheTargetCode) {
    struct Case {
        std::optional<std::string> code;
        const char* chip;
        const char* marked;  // the marked row's code, or empty
    };
    // A regional code is matched to its base language, so "EN-GB" shows "EN" and marks the "en"
    // row. A code without a row is shown as it is and marks nothing, and a missing one gives the
    // general label.
    const std::vector<Case> cases = {
        {std::nullopt, "语言", ""},
        {"EN-GB", "EN", "en"},
        {"zh", "zh", ""},
        {"zh-Hant", "zh-Hant", ""},
    };
    for (const Case& c : cases) {
        HeaderInputs inputs = translationHeader();
        inputs.targetLanguageCode = c.code;
        header.setInputs(inputs);
        ASSERT_NE(header.menuChip(), nullptr);
        EXPECT_EQ(header.menuChip()->text().toStdString(), c.chip);
        // The codes of all marked rows are joined, so a second marked row would make the text
        // differ as surely as a wrong one.
        std::string marked;
        for (const TargetLanguageOption& option : TargetLanguageOption::all()) {
            if (BubbleHeaderView::isLanguageRowMarked(c.code, option.code)) {
                marked += std::string(option.code);
            }
        }
        EXPECT_EQ(marked, c.marked) << c.chip;
    }
    std::vector<std::string> chosen;
    header.setOnRetranslate([&chosen](const std::string& code) { chosen.push_back(code); });
    const auto menu = header.makeMenu();
    // Fatal on a wrong count, because the next line indexes into the list. Menu row 1 has to stand
    // for option 1, so both lists must keep the same order.
    ASSERT_EQ(menu->actions().size(), 4);
    menu->actions().at(1)->trigger();
    EXPECT_EQ(chosen, (std::vector<std::string>{std::string(TargetLanguageOption::all()[1].code)}));
}

TEST_F(BubbleHeaderViewTest, ThePolishChipFollowsTheStyleAndTheInterfaceLanguage) {
    EXPECT_EQ(BubbleHeaderView::polishChipText(std::nullopt, true), "风格");
    EXPECT_EQ(BubbleHeaderView::polishChipText(std::nullopt, false), "Style");
    EXPECT_TRUE(BubbleHeaderView::isChineseUI(defaults));  // missing key: Chinese
    // Set before setInputs, so that the chip built below already reads English.
    defaults.setString("glimmet.language", "en");
    EXPECT_FALSE(BubbleHeaderView::isChineseUI(defaults));
    HeaderInputs inputs;
    inputs.kind = BubbleContentKind::polish;
    inputs.polishStyle = PolishStyle::concise;
    header.setInputs(inputs);
    EXPECT_EQ(header.menuChip()->text().toStdString(), displayName(PolishStyle::concise, false));
    std::vector<PolishStyle> chosen;
    header.setOnRepolish([&chosen](PolishStyle style) { chosen.push_back(style); });
    const auto menu = header.makeMenu();
    ASSERT_EQ(menu->actions().size(), 6);
    // Index 2 is the concise style from the inputs and carries the check mark. Index 3, triggered
    // below, must report the academic style, so the menu's order matters here.
    EXPECT_TRUE(menu->actions().at(2)->isChecked());
    EXPECT_FALSE(menu->actions().at(0)->isChecked());
    menu->actions().at(3)->trigger();
    EXPECT_EQ(chosen, (std::vector<PolishStyle>{PolishStyle::academic}));
}

TEST_F(BubbleHeaderViewTest, TheDotPulsesWhileLoadingAndStopsAtOnce) {
    HeaderInputs inputs = translationHeader();
    inputs.isLoading = true;
    header.setInputs(inputs);
    BubbleHeaderStatusDot& dot = header.statusDot();
    EXPECT_TRUE(dot.isPulsing());
    EXPECT_TRUE(dot.pulseExpanded());
    // The pulse starts expanded and flips every 650 ms, so two steps bring it back to expanded.
    scheduler.advance(650ms);
    EXPECT_FALSE(dot.pulseExpanded());
    scheduler.advance(650ms);
    EXPECT_TRUE(dot.pulseExpanded());
    // The dot is expanded at this point and the clock does not move again, so only the end of
    // loading can collapse it. The empty scheduler then shows that no further flip is waiting.
    inputs.isLoading = false;
    header.setInputs(inputs);
    EXPECT_FALSE(dot.pulseExpanded());
    EXPECT_EQ(scheduler.pendingCount(), 0U);
}

}  // namespace
}  // namespace glimmet
