#include <gtest/gtest.h>

#include <QMenu>

#include "../QtApplicationEnvironment.h"
#include "app/models/TargetLanguageOption.h"
#include "app/panels/BubbleHeaderStatusDot.h"
#include "app/panels/BubbleHeaderView.h"
#include "app/panels/BubbleMenuChip.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using HeaderInputs = BubbleHeaderView::Inputs;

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
    BubbleHeaderView header{scheduler, defaults};
};

TEST_F(BubbleHeaderViewTest, RebuildsOnlyWhenAnInputChanges) {
    header.setInputs(translationHeader());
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
    inputs.title = "\x1b]0;pwned\x07Ti\x1b[1mtle\nline";
    header.setInputs(inputs);
    EXPECT_FALSE(header.showsSubtitle());
    EXPECT_FALSE(header.showsEngineTag());
    EXPECT_EQ(header.titleText(), QStringLiteral("Title line"));
}

TEST_F(BubbleHeaderViewTest, OffersAMenuOnlyOnTranslationsAndPolishResults) {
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
    ASSERT_EQ(menu->actions().size(), 4);
    menu->actions().at(1)->trigger();
    EXPECT_EQ(chosen, (std::vector<std::string>{std::string(TargetLanguageOption::all()[1].code)}));
}

TEST_F(BubbleHeaderViewTest, ThePolishChipFollowsTheStyleAndTheInterfaceLanguage) {
    EXPECT_EQ(BubbleHeaderView::polishChipText(std::nullopt, true), "风格");
    EXPECT_EQ(BubbleHeaderView::polishChipText(std::nullopt, false), "Style");
    EXPECT_TRUE(BubbleHeaderView::isChineseUI(defaults));  // missing key: Chinese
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
    scheduler.advance(650ms);
    EXPECT_FALSE(dot.pulseExpanded());
    scheduler.advance(650ms);
    EXPECT_TRUE(dot.pulseExpanded());
    inputs.isLoading = false;
    header.setInputs(inputs);
    EXPECT_FALSE(dot.pulseExpanded());
    EXPECT_EQ(scheduler.pendingCount(), 0U);
}

}  // namespace
}  // namespace glimmet
