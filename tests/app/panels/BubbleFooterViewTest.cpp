/*
 * Checks the row of buttons under a bubble: their labels, symbols and enabled states, the actions
 * they call, their brightness on a dark card and their widths in a narrow row. Most tests push an
 * inputs value into the footer and read the buttons back. Speech takes a second path: the speech
 * controller's state reaches the speak button directly, without new inputs. The fixture's actions
 * only record a word each, so the order of clicks can be compared as a list.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include "../QtApplicationEnvironment.h"
#include "app/localization/Localization.h"
#include "app/models/BubbleSpeechController.h"
#include "app/panels/BubbleFooterView.h"
#include "app/panels/BubbleLabelButton.h"
#include "app/platform/fake/FakeSpeechSynthesizer.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using FooterInputs = BubbleFooterView::Inputs;

class BubbleFooterViewTest : public testing::Test {
  protected:
    // The footer is built in the constructor's body, after the actions are filled in, because they
    // are moved into it. All the other members exist by then.
    BubbleFooterViewTest() {
        BubbleFooterView::Actions actions;
        actions.onCopy = [this] { calls.push_back("copy"); };
        actions.onReplace = [this] { calls.push_back("replace"); };
        actions.onToggleSpeak = [this] { calls.push_back("speak"); };
        actions.onDismiss = [this] { calls.push_back("close"); };
        footer = std::make_unique<BubbleFooterView>(speech, std::move(actions));
    }

    VirtualScheduler scheduler;
    FakeSpeechSynthesizer synthesizer;
    BubbleSpeechController speech{synthesizer, scheduler};
    std::vector<std::string> calls;
    // Declared last so that it is destroyed before the speech controller it was built with.
    std::unique_ptr<BubbleFooterView> footer;
};

TEST_F(BubbleFooterViewTest, CopyLabelsPerKindAndAfterACopy) {
    const std::vector<std::pair<BubbleContentKind, std::string>> cases = {
        {BubbleContentKind::translation, "复制译文"}, {BubbleContentKind::polish, "复制润色"},
        {BubbleContentKind::aiAnswer, "复制回答"},    {BubbleContentKind::colorSwatch, "复制 HEX"},
        {BubbleContentKind::qrCode, "复制文本"},      {BubbleContentKind::textTransform, "复制结果"},
        {BubbleContentKind::dictionary, "复制"},      {BubbleContentKind::info, "复制"},
    };
    for (const auto& [kind, label] : cases) {
        EXPECT_EQ(BubbleFooterView::copyLabel(kind, false), label) << rawValue(kind);
        EXPECT_EQ(BubbleFooterView::copyLabel(kind, true), "已复制");
        // The button shows the label in the interface language: each has its English text.
        EXPECT_NE(L(label, "en"), label) << label;
    }
    // The flags go by position: the third says that the body can be copied, the fourth that it has
    // just been copied, and the fifth that the card is dark. Swapping two of them still compiles.
    footer->setInputs({BubbleContentKind::polish, false, true, true, false});
    EXPECT_EQ(footer->copyButton().text(), QStringLiteral("已复制"));
    EXPECT_EQ(footer->copyButton().look().symbol, "checkmark");
    footer->setInputs({BubbleContentKind::polish, false, true, false, false});
    EXPECT_EQ(footer->copyButton().text(), QStringLiteral("复制润色"));
    EXPECT_EQ(footer->copyButton().look().symbol, "doc.on.doc");
}

TEST_F(BubbleFooterViewTest, ButtonsFollowTheKindAndWhetherTheBodyCanBeCopied) {
    footer->setInputs({BubbleContentKind::translation, true, false, false, false});
    EXPECT_FALSE(footer->copyButton().isEnabled());
    // The tolerance is there because QColor stores alpha as a rounded integer, so 0.45 need not
    // come back exactly.
    EXPECT_NEAR(footer->copyButton().look().background.alphaF(), 0.45, 0.01);
    EXPECT_TRUE(footer->showsReplace());
    EXPECT_FALSE(footer->replaceButton().isEnabled());
    EXPECT_TRUE(footer->showsSpeak());
    EXPECT_FALSE(footer->speakButton().isEnabled());
    // Closing does not depend on the body, so this button stays live while the other three are
    // off.
    EXPECT_TRUE(footer->closeButton().isEnabled());

    footer->setInputs({BubbleContentKind::qrCode, false, true, false, false});
    EXPECT_FALSE(footer->showsReplace());
    EXPECT_FALSE(footer->showsSpeak());
    EXPECT_TRUE(footer->copyButton().isEnabled());
    EXPECT_NEAR(footer->copyButton().look().background.alphaF(), 1.0, 0.01);

    footer->setInputs({BubbleContentKind::translation, true, true, false, false});
    footer->copyButton().click();
    footer->replaceButton().click();
    footer->speakButton().click();
    footer->closeButton().click();
    EXPECT_EQ(calls, (std::vector<std::string>{"copy", "replace", "speak", "close"}));
}

// The brightest pixel of a button drawn on the card's background.
int brightestOn(QWidget& button, const QColor& background) {
    // The button may never have been laid out, so it gets its preferred size before it is drawn.
    button.resize(button.sizeHint());
    QImage image(button.size(), QImage::Format_ARGB32);
    image.fill(background);
    // Without the window's own background, which the bubble does not draw behind its buttons.
    button.render(&image, {}, {}, QWidget::DrawChildren);
    // Taking the maximum finds the label's fully covered pixels and ignores its softened edges.
    // The background sets the floor: for (36, 36, 40), qGray gives (36 * 11 + 36 * 16 + 40 * 5) /
    // 32 = 36.
    int brightest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            brightest = std::max(brightest, qGray(image.pixel(x, y)));
        }
    }
    return brightest;
}

// A copy button with nothing to copy must not read as live on the dark card.
TEST_F(BubbleFooterViewTest, ACopyButtonWithNothingToCopyLooksOffOnTheDarkCard) {
    const QColor card(36, 36, 40);
    footer->setInputs({BubbleContentKind::translation, false, true, false, true});
    // Both measurements use the same button, so this one has to be taken before the next setInputs
    // turns it off. The limits below leave 40 grey levels between the two looks.
    const int live = brightestOn(footer->copyButton(), card);
    footer->setInputs({BubbleContentKind::translation, false, false, false, true});
    const int off = brightestOn(footer->copyButton(), card);
    EXPECT_GT(live, 230);
    EXPECT_LT(off, 190) << "the label of a disabled copy button stays as bright as a live one";
}

TEST_F(BubbleFooterViewTest, RunningSpeechCanAlwaysBeStopped) {
    // Either reason alone is enough: a body that can be spoken, or speech that is already running.
    EXPECT_TRUE(BubbleFooterView::isSpeakEnabled(true, false));
    EXPECT_TRUE(BubbleFooterView::isSpeakEnabled(false, true));
    EXPECT_FALSE(BubbleFooterView::isSpeakEnabled(false, false));

    footer->setInputs({BubbleContentKind::translation, false, true, false, false});
    speech.toggle("Hello", std::nullopt);
    ASSERT_TRUE(speech.isSpeaking());
    // Counted after speech has started, so that only what follows adds to it: one rebuild for the
    // setInputs below, whose third flag changes, and none for stop().
    const int rebuilds = footer->rebuildCount();
    // The body turns uncopyable while speaking: stop stays enabled.
    footer->setInputs({BubbleContentKind::translation, false, false, false, false});
    EXPECT_TRUE(footer->speakButton().isEnabled());
    EXPECT_EQ(footer->speakButton().look().symbol, "stop.fill");
    // With the body still uncopyable, running speech was the only reason for the button to be
    // live. Stopping it must turn the button off without another setInputs.
    speech.stop();
    EXPECT_FALSE(footer->speakButton().isEnabled());
    EXPECT_EQ(footer->speakButton().look().symbol, "speaker.wave.2.fill");
    // The speak button followed speech without a footer rebuild.
    EXPECT_EQ(footer->rebuildCount(), rebuilds + 1);
}

TEST_F(BubbleFooterViewTest, ARowTooNarrowForEveryLabelTakesSidePaddingFromAllButtons) {
    footer->setInputs({BubbleContentKind::translation, true, true, false, false});
    const std::vector<BubbleLabelButton*> buttons = {&footer->copyButton(), &footer->replaceButton(),
                                                     &footer->speakButton(), &footer->closeButton()};
    // Read before any width is fixed, as the full width that the loop then cuts down. Being 24
    // pixels short means 6 for each of the four buttons if they share it evenly.
    const int ideal = footer->sizeHint().width();
    for (const int shortBy : {0, 12, 24}) {
        footer->setFixedWidth(ideal - shortBy);
        footer->show();
        // Qt lays out a shown widget while handling events, so the geometry read below may be
        // stale without this.
        QCoreApplication::processEvents();
        for (BubbleLabelButton* button : buttons) {
            // No button is drawn narrower than its symbol and text with the compact padding.
            EXPECT_GE(button->width(), button->minimumSizeHint().width()) << shortBy;
            // Spare room must not stretch a button past its preferred width either.
            EXPECT_LE(button->width(), button->sizeHint().width()) << shortBy;
        }
        // The close button stays at the trailing edge.
        EXPECT_EQ(footer->closeButton().geometry().right(), footer->width() - 1) << shortBy;
    }
}

}  // namespace
}  // namespace glimmet
