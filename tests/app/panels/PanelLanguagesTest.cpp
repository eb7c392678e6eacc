// The floating windows read in the interface's language: every capsule (its buttons, the "more" and
// "back" buttons, what a screen reader is told) and every bubble (each kind, loading, failed, with its
// header and footer) built in English shows no Chinese, and built in Chinese no English wording. The
// capsule made before a change of language says the new one with the next plan it shows.
#include <gtest/gtest.h>

#include <algorithm>

#include "../InterfaceLanguageWords.h"
#include "../QtApplicationEnvironment.h"
#include "../WidgetTexts.h"
#include "app/models/BubbleSpeechController.h"
#include "app/models/ResultBubbleViewModel.h"
#include "app/panels/ActionCapsuleView.h"
#include "app/panels/ResultBubbleCardView.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/StandardUserDefaults.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeSpeechSynthesizer.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "core/actions/ActionRegistry.h"
#include "core/text/TextContextDetector.h"

namespace glimmet {
namespace {

using testing_support::englishPhraseIn;
using testing_support::holdsChinese;
using testing_support::textsOf;

// Selections whose plans hold every kind of capsule button, some with an overflow page.
constexpr std::string_view selections[] = {"hello world",
                                           "https://example.com/a",
                                           "~/notes.txt",
                                           "git status --short",
                                           "#ff8800",
                                           "12*(3+4)",
                                           "这是一段中文文本，足够长，可以润色与翻译。"};

class PanelLanguagesTest : public ::testing::Test {
  protected:
    PanelLanguagesTest() { setStandardUserDefaults(defaults); }
    ~PanelLanguagesTest() override { setStandardUserDefaults(nullptr); }

    void setLanguage(const std::string& language) {
        config.language = language;
        defaults->setString(glimmetLanguageDefaultsKey, language);
    }
    bool chinese() const { return config.language.starts_with("zh"); }

    ActionBarPlan plan(std::string_view text) const {
        SelectionContext context;
        context.text = std::string(text);
        context.isEditable = true;
        context.analysis =
            TextContextDetector::analyze(text, "/home/u", [](const std::string&) { return true; });
        context.hasDictionaryDefinition = true;
        return ActionRegistry::buildPlan(context, config, chinese());
    }

    // The capsule of each selection, on its first page and on its overflow page.
    std::vector<std::string> capsuleTexts(ActionCapsuleViewModel& model, ActionCapsuleView& view) const {
        std::vector<std::string> texts;
        for (const std::string_view text : selections) {
            model.setPlan(plan(text));
            for (const bool overflow : {false, true}) {
                model.setShowingOverflow(overflow && model.plan().hasOverflow());
                view.fittingSize();
                const std::vector<std::string> shown = textsOf(view);
                texts.insert(texts.end(), shown.begin(), shown.end());
            }
            model.setShowingOverflow(false);
            view.fittingSize();
        }
        return texts;
    }

    // A bubble of each kind: with a result, loading, and failed.
    std::vector<std::string> bubbleTexts() {
        std::vector<std::string> texts;
        for (const BubbleContentKind kind : allCases<BubbleContentKind>()) {
            for (int state = 0; state < 3; ++state) {
                BubbleContent content;
                content.kind = kind;
                content.title = "Glimmet";
                // Loading shows its own body while nothing has come yet.
                content.bodyText = state == 1 ? "" : "**word** 42";
                content.sourceText = "word";
                content.isLoading = state == 1;
                content.canReplaceOriginal = true;
                if (state == 2) {
                    content.errorMessage = "E42";
                }
                if (kind == BubbleContentKind::translation) {
                    content.targetLanguageCode = "ja";
                }
                if (kind == BubbleContentKind::colorSwatch) {
                    content.detectedColor = DetectedColor{"#FF8800", 255, 136, 0};
                }
                if (kind == BubbleContentKind::qrCode) {
                    content.qrPayload = "42";
                }
                if (kind == BubbleContentKind::textTransform) {
                    content.selectedTransform = TextTransformKind::uppercase;
                }
                model.setContent(content);
                // Shown, as the bubble window makes it: the body is built only then.
                model.setHostedContentActive(true);
                ResultBubbleCardView card(model, speech, ResultBubbleActions{}, scheduler, pasteboard,
                                          *defaults);
                card.show();
                const std::vector<std::string> shown = textsOf(card);
                texts.insert(texts.end(), shown.begin(), shown.end());
            }
        }
        return texts;
    }

    // A case's chip is written in its own case ("UPPER", "camelCase") in both languages: a sample
    // of the result, not wording.
    static bool isCaseName(const std::string& text) {
        return std::ranges::any_of(allCases<TextTransformKind>(), [&text](TextTransformKind kind) {
            const std::string_view chip = compactChipLabel(kind, false);
            return chip == compactChipLabel(kind, true) && chip == text;
        });
    }

    static void expectIn(const std::vector<std::string>& texts, bool chinese, const char* where) {
        for (const std::string& text : texts) {
            if (text.empty() || text == "Glimmet" || text.find("word") != std::string::npos ||
                text.find("42") != std::string::npos || isCaseName(text)) {
                continue;
            }
            if (!chinese) {
                EXPECT_FALSE(holdsChinese(text)) << where << ": Chinese in English: \"" << text << "\"";
            } else {
                EXPECT_EQ(englishPhraseIn(text, holdsChinese(text) ? 2 : 1), std::nullopt)
                    << where << ": English in Chinese: \"" << text << "\"";
            }
        }
    }

    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    AppConfig config;
    VirtualScheduler scheduler;
    FakeClipboard pasteboard;
    FakeSpeechSynthesizer synthesizer;
    BubbleSpeechController speech{synthesizer, scheduler};
    ResultBubbleViewModel model{scheduler};
};

TEST_F(PanelLanguagesTest, TheCapsuleAndTheBubbleReadInTheInterfacesLanguage) {
    config.maxVisibleActions = 4;
    ActionCapsuleViewModel capsule{scheduler,
                                   {},
                                   CapsuleSkin::deepNavy,
                                   CapsuleSize::standard,
                                   CapsuleDisplayMode::iconAndText,
                                   CapsuleArrowDirection::down,
                                   0,
                                   {},
                                   false,
                                   std::nullopt,
                                   true};
    CapsuleInteraction interaction{capsule, scheduler};
    // One capsule for the whole run, as the program keeps one: it follows each change of language.
    ActionCapsuleView view{capsule, interaction};
    for (const char* language : {"zh-Hans", "en", "zh-Hans"}) {
        SCOPED_TRACE(language);
        setLanguage(language);
        // The first plan after the change, before its overflow page was ever opened.
        capsule.setPlan(plan("git status --short"));
        view.fittingSize();
        ASSERT_NE(view.bar().overflowButton(), nullptr);
        EXPECT_EQ(view.bar().overflowButton()->accessibleName().toStdString(),
                  chinese() ? "更多动作" : "More Actions");
        // Its hover hint, in the capsule's own words.
        interaction.overflowHoverChanged(false, true);
        EXPECT_EQ(capsule.tooltipState().auxiliaryTooltip(),
                  std::optional<std::string>(chinese() ? "更多动作" : "More Actions"));
        interaction.overflowHoverChanged(false, false);
        expectIn(capsuleTexts(capsule, view), chinese(), "capsule");
        const std::vector<std::string> bubble = bubbleTexts();
        expectIn(bubble, chinese(), "bubble");
        // The QR code's body was read too: its save button says the language's words.
        EXPECT_NE(std::ranges::find(bubble, chinese() ? "保存 PNG…" : "Save PNG…"), bubble.end());
    }
}

}  // namespace
}  // namespace glimmet
