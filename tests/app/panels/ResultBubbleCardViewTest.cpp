/*
 * Checks the result bubble's card, first its static rules and then the live widget. The rules map
 * a BubbleContent to the body to show, the retry action to offer and whether there is text to
 * copy. The widget tests give content to a ResultBubbleViewModel, which the card follows, and look
 * at the body, header and footer that result; clicks come back through ResultBubbleActions into a
 * list of strings. The fixture marks the content as active and animating first, because an idle
 * card has no body and an AI answer streams as plain text only while animating.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "../QtApplicationEnvironment.h"
#include "app/models/BubbleSpeechController.h"
#include "app/models/ResultBubbleViewModel.h"
#include "app/panels/BubbleFooterView.h"
#include "app/panels/BubbleHeaderView.h"
#include "app/panels/BubbleLabelButton.h"
#include "app/panels/BubbleMarkdownView.h"
#include "app/panels/BubbleShimmerBars.h"
#include "app/panels/BubbleStreamingTextView.h"
#include "app/panels/ResultBubbleCardView.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/StandardUserDefaults.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeSpeechSynthesizer.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using Body = ResultBubbleCardView::Body;
using Retry = ResultBubbleCardView::RetryAction;

// Makes content with just the common fields set. An error, a colour, a payload, a language or a
// style stays at its default, and several rules turn on exactly that absence.
BubbleContent bubble(BubbleContentKind kind, std::string body, bool loading = false) {
    BubbleContent content;
    content.kind = kind;
    content.title = "Title";
    content.bodyText = std::move(body);
    content.isLoading = loading;
    return content;
}

// The order of the rules matters where content matches more than one: loading without text comes
// first, then an error, then the kind's own body, with plain text as the fallback.
TEST(ResultBubbleCardRules, TheFirstMatchingRuleChoosesTheBody) {
    struct Case {
        const char* name;
        BubbleContent content;
        Body body;
    };
    // Still loading, with no text yet, and already carrying an error: the loading body wins.
    BubbleContent loadingWithError = bubble(BubbleContentKind::translation, "", true);
    loadingWithError.errorMessage = "failed";
    // The same error once some text has arrived. Loading no longer wins, and the error takes the
    // place of the partial text.
    BubbleContent errorAfterText = bubble(BubbleContentKind::translation, "partial", true);
    errorAfterText.errorMessage = "failed";
    BubbleContent emptyError = bubble(BubbleContentKind::translation, "text");
    emptyError.errorMessage = "";
    // The kind alone isn't enough for a swatch: without a detected colour the same content falls
    // back to text. The QR code below depends on its payload in the same way.
    BubbleContent swatch = bubble(BubbleContentKind::colorSwatch, "#fff");
    swatch.detectedColor = DetectedColor{"#FFFFFF", 255, 255, 255};
    BubbleContent code = bubble(BubbleContentKind::qrCode, "x");
    code.qrPayload = "x";
    const std::vector<Case> cases = {
        {"loading", bubble(BubbleContentKind::aiAnswer, "", true), Body::loading},
        {"loading beats an error", loadingWithError, Body::loading},
        {"error replaces streamed text", errorAfterText, Body::error},
        {"empty error is no error", emptyError, Body::text},
        {"swatch", swatch, Body::colorSwatch},
        {"swatch without colour", bubble(BubbleContentKind::colorSwatch, "#fff"), Body::text},
        {"qr", code, Body::qrCode},
        {"qr without payload", bubble(BubbleContentKind::qrCode, "x"), Body::text},
        {"transform", bubble(BubbleContentKind::textTransform, "X"), Body::textTransform},
        {"streaming text", bubble(BubbleContentKind::translation, "Hel", true), Body::text},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResultBubbleCardView::bodyFor(c.content), c.body) << c.name;
    }
}

TEST(ResultBubbleCardRules, CopyableBodiesAndRetryActions) {
    BubbleContent failed = bubble(BubbleContentKind::translation, "text");
    // An error message that is set but empty still blocks copying, although bodyFor treats the
    // same content as plain text.
    failed.errorMessage = "";
    EXPECT_FALSE(ResultBubbleCardView::hasCopyableBody(failed));
    // Text that is still loading can't be copied yet, and whitespace alone never counts as a body.
    // Spaces around a real character do no harm.
    EXPECT_FALSE(ResultBubbleCardView::hasCopyableBody(bubble(BubbleContentKind::translation, "text", true)));
    EXPECT_FALSE(ResultBubbleCardView::hasCopyableBody(bubble(BubbleContentKind::translation, " \n\t\r\n ")));
    EXPECT_TRUE(ResultBubbleCardView::hasCopyableBody(bubble(BubbleContentKind::translation, " x ")));

    // Retranslating needs a language to pass on, so without a target code there is no action.
    BubbleContent translation = bubble(BubbleContentKind::translation, "");
    EXPECT_EQ(ResultBubbleCardView::retryActionFor(translation), Retry::none);
    translation.targetLanguageCode = "en";
    EXPECT_EQ(ResultBubbleCardView::retryActionFor(translation), Retry::retranslate);
    // The settings flag wins over the target language, which is still set here.
    translation.errorOpensTranslateSettings = true;
    EXPECT_EQ(ResultBubbleCardView::retryActionFor(translation), Retry::openTranslateSettings);
    BubbleContent polish = bubble(BubbleContentKind::polish, "");
    EXPECT_EQ(ResultBubbleCardView::retryActionFor(polish), Retry::none);
    // Repolishing hands the style to its callback, so a polish offers it only once the style is
    // known.
    polish.polishStyle = PolishStyle::natural;
    EXPECT_EQ(ResultBubbleCardView::retryActionFor(polish), Retry::repolish);
    // An AI answer needs no further field: its retry callback takes no argument.
    EXPECT_EQ(ResultBubbleCardView::retryActionFor(bubble(BubbleContentKind::aiAnswer, "")), Retry::retry);
    // Without a key, asking again cannot help: the AI page can.
    polish.errorOpensAISettings = true;
    EXPECT_EQ(ResultBubbleCardView::retryActionFor(polish), Retry::openAISettings);
    BubbleContent answer = bubble(BubbleContentKind::aiAnswer, "");
    answer.errorOpensAISettings = true;
    EXPECT_EQ(ResultBubbleCardView::retryActionFor(answer), Retry::openAISettings);
    // Kinds without an action of their own: there is no request to send again.
    for (const BubbleContentKind kind : {BubbleContentKind::dictionary, BubbleContentKind::info,
                                         BubbleContentKind::qrCode, BubbleContentKind::textTransform}) {
        EXPECT_EQ(ResultBubbleCardView::retryActionFor(bubble(kind, "")), Retry::none) << rawValue(kind);
    }
    EXPECT_EQ(ResultBubbleCardView::loadingStatusText(BubbleContentKind::aiAnswer), "AI 思考中…");
    EXPECT_EQ(ResultBubbleCardView::loadingStatusText(BubbleContentKind::qrCode), "正在处理…");
}

// Holds a live card with fakes around it. The card is declared last and so destroyed first, while
// the model, the speech controller, the scheduler and the list its callbacks write to still exist.
class ResultBubbleCardViewTest : public testing::Test {
  protected:
    ResultBubbleCardViewTest() {
        ResultBubbleActions actions;
        // Each callback adds a line to calls, so a test can compare both what was called and in
        // which order. Returning true reports the copy as done.
        actions.onCopy = [this](const std::string& text) {
            calls.push_back("copy " + text);
            return true;
        };
        actions.onRetranslate = [this](const std::string& code) { calls.push_back("retranslate " + code); };
        actions.onRepolish = [this](PolishStyle style) {
            calls.push_back("repolish " + std::string(rawValue(style)));
        };
        actions.onRetry = [this] { calls.push_back("retry"); };
        actions.onOpenTranslateSettings = [this] { calls.push_back("translate settings"); };
        actions.onOpenAISettings = [this] { calls.push_back("AI settings"); };
        actions.onDismiss = [this] { calls.push_back("dismiss"); };
        card = std::make_unique<ResultBubbleCardView>(model, speech, std::move(actions), scheduler,
                                                      pasteboard, defaults);
        // Both flags are needed before content is set: an inactive card shrinks to a placeholder
        // without a body, and without animation the shimmer stands still.
        model.setHostedContentActive(true);
        model.setAnimating(true);
        // The card has to be shown for its child rows to count as visible, which a later test
        // checks.
        card->show();
    }

    VirtualScheduler scheduler;
    FakeClipboard pasteboard;
    MemoryUserDefaults defaults;
    FakeSpeechSynthesizer synthesizer;
    BubbleSpeechController speech{synthesizer, scheduler};
    ResultBubbleViewModel model{scheduler};
    // The callbacks' record, oldest first, such as "retranslate ja".
    std::vector<std::string> calls;
    std::unique_ptr<ResultBubbleCardView> card;
};

// Follows one answer from loading through streaming to its finished form. Header and footer must
// not be rebuilt for a chunk, since only the body's text has changed.
TEST_F(ResultBubbleCardViewTest, AStreamedChunkRebuildsNeitherHeaderNorFooter) {
    BubbleContent content = bubble(BubbleContentKind::aiAnswer, "", true);
    model.setContent(content);
    EXPECT_EQ(card->body(), Body::loading);
    ASSERT_NE(card->shimmer(), nullptr);
    EXPECT_TRUE(card->shimmer()->isSweepActive());
    EXPECT_EQ(card->loadingLabel()->text(), QStringLiteral("AI 思考中…"));

    // The first text replaces the loading body with the streaming view.
    content.bodyText = "First";
    model.setContent(content);
    ASSERT_NE(card->streamingText(), nullptr);
    EXPECT_TRUE(card->streamingText()->isStreaming());
    // The counts are taken after the first chunk, so a rebuild caused by the change from loading
    // to text isn't held against the chunks that follow.
    const int headerRebuilds = card->header().rebuildCount();
    const int footerRebuilds = card->footer().rebuildCount();
    for (int i = 0; i < 20; ++i) {
        content.bodyText += " chunk";
        model.setContent(content);
    }
    EXPECT_EQ(card->header().rebuildCount(), headerRebuilds);
    EXPECT_EQ(card->footer().rebuildCount(), footerRebuilds);
    EXPECT_TRUE(card->streamingText()->drawnText().endsWith(QStringLiteral("chunk")));

    // Loading ends: the answer is rendered as Markdown and the footer can copy.
    content.isLoading = false;
    // The end of loading swaps views: the streaming one is gone and the Markdown one takes its
    // place.
    model.setContent(content);
    EXPECT_EQ(card->streamingText(), nullptr);
    EXPECT_NE(card->markdown(), nullptr);
    EXPECT_TRUE(card->footer().inputs().hasCopyableBody);
    card->footer().copyButton().click();
    EXPECT_EQ(calls.back(), "copy " + content.bodyText);
}

// A definition is formatted for the bubble; its copy is the plain text a person reads there, never
// the marks of the formatting. Any other answer is copied as it came.
TEST_F(ResultBubbleCardViewTest, ADefinitionIsCopiedAsPlainText) {
    BubbleContent content =
        bubble(BubbleContentKind::dictionary, "**Lantern** /ˈlantərn/ *noun*\n\n1. A case.");
    model.setContent(content);
    card->footer().copyButton().click();
    // The asterisks are gone, while the blank line and the number of the sense stay, as they are
    // part of what is read.
    EXPECT_EQ(calls.back(), "copy Lantern /ˈlantərn/ noun\n\n1. A case.");
    // The body is unchanged and only the kind differs, so the marks kept in this copy show that
    // the kind decides.
    content.kind = BubbleContentKind::aiAnswer;
    model.setContent(content);
    card->footer().copyButton().click();
    EXPECT_EQ(calls.back(), "copy " + content.bodyText);
}

// The rows of a formatted body appear a turn of the event loop after they are made: the body must
// still be sized for them, not for the empty view it measured.
TEST_F(ResultBubbleCardViewTest, AFinishedAnswerIsDrawnAtTheHeightOfItsText) {
    struct Case {
        const char* name;
        BubbleContentKind kind;
        std::string body;
        bool streamedFirst;
    };
    // Covers both ways to a finished body: replacing a streaming view and being shown whole from
    // the start.
    const Case cases[] = {
        {"plain answer", BubbleContentKind::aiAnswer, "Just a plain answer in one sentence.", true},
        {"formatted answer", BubbleContentKind::aiAnswer,
         "# Heading\n\nA paragraph with **bold** text.\n\n- one\n- two\n\n> quoted\n\n```\ncode\n```", true},
        {"answer shown whole", BubbleContentKind::aiAnswer, "Shown at once, never streamed.", false},
        {"definition", BubbleContentKind::dictionary, "**word** *n.* a unit of language.", false},
    };
    for (const Case& c : cases) {
        if (c.streamedFirst) {
            // Ten bytes of the body are enough to open the streaming view. These bodies begin with
            // ASCII there, so the cut can't split a character.
            model.setContent(bubble(c.kind, c.body.substr(0, 10), true));
            ASSERT_NE(card->streamingText(), nullptr) << c.name;
        }
        model.setContent(bubble(c.kind, c.body));
        // Gives the rows the turn of the event loop they need to appear; measured earlier, they
        // would not be there yet.
        QApplication::processEvents();
        ASSERT_NE(card->markdown(), nullptr) << c.name;
        int rowsHeight = 0;
        for (QWidget* row : card->markdown()->rows()) {
            EXPECT_TRUE(row->isVisible()) << c.name;
            EXPECT_GT(row->height(), 10)
                << c.name << ": a row drawn " << row->width() << "x" << row->height();
            rowsHeight += row->height();
        }
        EXPECT_GE(card->markdown()->height(), rowsHeight) << c.name;
        // The scroll area grows with its rows up to 232 and no further. Rows of 120 in all need at
        // least 120, while rows of 300 need 232 and scroll.
        EXPECT_GE(card->bodyScroll()->height(), std::min(rowsHeight, 232)) << c.name;
        // Goes back to a loading body, so that the next case doesn't start from this one's
        // finished view.
        model.setContent(bubble(BubbleContentKind::translation, "", true));
    }
}

// A long definition is laid out a slice at a time: while its first rows alone are measured, the
// card still says how tall it will grow, so the bubble opens on a side with room for the entry, not
// on one that fits its first lines and then scrolls them.
TEST_F(ResultBubbleCardViewTest, ADefinitionStillBeingLaidOutReachesTheHeightItWillTake) {
    std::string entry = "**lantern** /ˈlantərn/ *noun*";
    // Adds three times as many senses as one step has rows, so that the first slice can't finish
    // the entry.
    for (int i = 1; i <= 3 * static_cast<int>(BubbleMarkdownView::rowsPerStep); ++i) {
        entry += "\n\n" + std::to_string(i) + ". A light.";
    }
    struct Case {
        const char* name;
        BubbleContent content;
    };
    const Case cases[] = {
        {"definition", bubble(BubbleContentKind::dictionary, entry)},
        {"formatted answer", bubble(BubbleContentKind::aiAnswer, entry)},
    };
    for (const Case& c : cases) {
        model.setContent(c.content);
        ASSERT_NE(card->markdown(), nullptr) << c.name;
        ASSERT_FALSE(card->markdown()->isComplete()) << c.name;
        // Both values are read while the layout is unfinished: early is the height of what has
        // been laid out so far, reach the height the card says it may grow to.
        const int early = card->fittingSize().height();
        const int reach = card->reachableHeight();
        // The rest of the layout waits for the scheduler, which moves only when the test drives
        // it. Each pass runs the posted work and then moves time on by a millisecond.
        while (!card->markdown()->isComplete()) {
            scheduler.runPosted();
            scheduler.advance(std::chrono::milliseconds(1));
        }
        QApplication::processEvents();
        const int laidOut = card->fittingSize().height();
        EXPECT_GT(laidOut, early) << c.name << ": the first slice measured all of it";
        // The promised height may be too large but never too small, or the bubble could open on a
        // side without room for it.
        EXPECT_GE(reach, laidOut) << c.name;
        EXPECT_TRUE(card->bodyScrolls()) << c.name;
        // Laid out, the answer is as tall as it is.
        EXPECT_EQ(card->reachableHeight(), laidOut) << c.name;
        model.setContent(bubble(BubbleContentKind::translation, "", true));
    }
}

TEST_F(ResultBubbleCardViewTest, ATranslationStaysPlainTextAndALongBodyScrollsWhileFollowingTheStream) {
    // Not loading, yet shown in the streaming view: a translation isn't turned into Markdown when
    // it is done.
    BubbleContent content = bubble(BubbleContentKind::translation, "short", false);
    model.setContent(content);
    ASSERT_NE(card->streamingText(), nullptr);
    EXPECT_FALSE(card->bodyScrolls());
    content.isLoading = true;
    // Sixty more lines are far taller than the body's limit, so the text has to scroll while it is
    // still arriving.
    for (int i = 0; i < 60; ++i) {
        content.bodyText += "\nline " + std::to_string(i);
        model.setContent(content);
    }
    ASSERT_NE(card->bodyScroll(), nullptr);
    EXPECT_TRUE(card->bodyScrolls());
    EXPECT_EQ(card->bodyScroll()->height(), 232);
    QScrollBar* bar = card->bodyScroll()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    // At its maximum the bar shows the newest line, which is what following the stream means.
    EXPECT_EQ(bar->value(), bar->maximum());
    // Finished text leaves the scroll position alone.
    content.isLoading = false;
    model.setContent(content);
    // The bar is fetched again instead of reusing the pointer from before the content changed.
    bar = card->bodyScroll()->verticalScrollBar();
    bar->setValue(10);
    // The text grows with loading off. A card that still followed it would jump to the end and
    // lose the position of 10.
    content.bodyText += "\nmore";
    model.setContent(content);
    EXPECT_EQ(card->bodyScroll()->verticalScrollBar()->value(), 10);
}

TEST_F(ResultBubbleCardViewTest, TheErrorStateShowsTheMessageAndARetryWhereOneExists) {
    BubbleContent failed = bubble(BubbleContentKind::translation, "partial");
    failed.targetLanguageCode = "ja";
    // Terminal colour sequences and a bell character, which an error from elsewhere may carry. The
    // label must show the words without them.
    failed.errorMessage = "\x1b[31mNetwork\x1b[0m down\x07";
    model.setContent(failed);
    ASSERT_EQ(card->body(), Body::error);
    EXPECT_EQ(card->errorLabel()->text(), QStringLiteral("Network down"));
    EXPECT_FALSE(card->footer().inputs().hasCopyableBody);
    ASSERT_NE(card->retryButton(), nullptr);
    card->retryButton()->click();

    failed.kind = BubbleContentKind::polish;
    // Without a style a polish has nothing to repeat, so the button disappears. The target
    // language is still set but belongs to translations alone.
    failed.polishStyle.reset();
    model.setContent(failed);
    EXPECT_EQ(card->retryButton(), nullptr);
    failed.kind = BubbleContentKind::aiAnswer;
    model.setContent(failed);
    ASSERT_NE(card->retryButton(), nullptr);
    card->retryButton()->click();
    // Comparing the whole list shows that each click made one call and that the changes of content
    // made none.
    EXPECT_EQ(calls, (std::vector<std::string>{"retranslate ja", "retry"}));
}

TEST_F(ResultBubbleCardViewTest, AMissingLanguagePairOffersTheTranslatePageInsteadOfARetry) {
    BubbleContent failed = bubble(BubbleContentKind::translation, "");
    // With a language set, this failure would offer a retranslation if the flag below didn't take
    // precedence.
    failed.targetLanguageCode = "zh-Hans";
    failed.errorMessage = "Apertium (on-device) has no English → Simplified Chinese language pair.";
    failed.errorOpensTranslateSettings = true;
    model.setContent(failed);
    ASSERT_EQ(card->body(), Body::error);
    ASSERT_NE(card->retryButton(), nullptr);
    EXPECT_EQ(card->retryButton()->text(), QStringLiteral("打开翻译设置"));
    card->retryButton()->click();
    EXPECT_EQ(calls, std::vector<std::string>{"translate settings"});
}

// A polish or an answer without an AI key offers the AI page, not a retry that fails the same way.
TEST_F(ResultBubbleCardViewTest, AMissingAIKeyOffersTheAIPageInsteadOfARetry) {
    for (const BubbleContentKind kind : {BubbleContentKind::polish, BubbleContentKind::aiAnswer}) {
        SCOPED_TRACE(std::string(rawValue(kind)));
        // The list is compared as a whole below, so the first kind's entry must not remain for the
        // second.
        calls.clear();
        BubbleContent failed = bubble(kind, "");
        // Gives the polish a style, so that it would offer another polish if the settings flag
        // didn't win. An AI answer would offer a plain retry.
        failed.polishStyle = PolishStyle::natural;
        failed.errorMessage = "No AI model API key is set.";
        failed.errorOpensAISettings = true;
        model.setContent(failed);
        ASSERT_NE(card->retryButton(), nullptr);
        EXPECT_EQ(card->retryButton()->text(), QStringLiteral("打开 AI 设置"));
        card->retryButton()->click();
        EXPECT_EQ(calls, std::vector<std::string>{"AI settings"});
    }
}

// The loading line reads in the interface language.
TEST_F(ResultBubbleCardViewTest, TheLoadingLineFollowsTheInterfaceLanguage) {
    const auto english = std::make_shared<MemoryUserDefaults>();
    english->setString("glimmet.language", "en");
    // The standard defaults are shared by the whole process, not owned by the card, which is why
    // they are put back at the end of the test.
    setStandardUserDefaults(english);
    const std::pair<BubbleContentKind, const char*> cases[] = {
        {BubbleContentKind::translation, "Translating…"},
        {BubbleContentKind::polish, "Polishing…"},
        {BubbleContentKind::aiAnswer, "AI is thinking…"},
        {BubbleContentKind::info, "Working…"},
    };
    for (const auto& [kind, shown] : cases) {
        model.setContent(bubble(kind, "", true));
        // Checked before use and fetched anew for each kind, as the label belongs to the body
        // being shown.
        ASSERT_NE(card->loadingLabel(), nullptr);
        EXPECT_EQ(card->loadingLabel()->text(), QString::fromUtf8(shown)) << rawValue(kind);
    }
    // Takes the English defaults away again, so later tests don't inherit them. The Chinese line
    // below shows that the language is read anew for new content.
    setStandardUserDefaults(nullptr);
    model.setContent(bubble(BubbleContentKind::polish, "", true));
    EXPECT_EQ(card->loadingLabel()->text(), QStringLiteral("正在润色…"));
}

TEST_F(ResultBubbleCardViewTest, WithoutAnimationTheLoadingStateIsStillAndAnswersRenderAsMarkdown) {
    // Without animation the shimmer is still there but doesn't sweep, and the header isn't told
    // about the loading although the content says so.
    model.setAnimating(false);
    model.setContent(bubble(BubbleContentKind::aiAnswer, "", true));
    EXPECT_FALSE(card->shimmer()->isSweepActive());
    EXPECT_FALSE(card->header().inputs().isLoading);
    // Partial text goes straight to the Markdown view here, whereas an animating card would stream
    // it.
    model.setContent(bubble(BubbleContentKind::aiAnswer, "**partial**", true));
    EXPECT_NE(card->markdown(), nullptr);
}

// A polished text is formatted like an AI answer, by the same view, and copied as the words it
// shows; an AI answer is still copied as it came.
TEST_F(ResultBubbleCardViewTest, APolishedTextIsFormattedAndCopiedAsItReads) {
    const std::string markdown = "- **First** point\n- Second, with `code`";
    // The first 8 characters are "- **Firs", cut inside the bold mark: a half-written mark is no
    // trouble for a view that draws plain text.
    BubbleContent polish = bubble(BubbleContentKind::polish, markdown.substr(0, 8), true);
    polish.polishStyle = PolishStyle::natural;
    model.setContent(polish);
    ASSERT_NE(card->streamingText(), nullptr) << "streamed as plain text";
    polish.bodyText = markdown;
    polish.isLoading = false;
    model.setContent(polish);
    QApplication::processEvents();
    ASSERT_NE(card->markdown(), nullptr);
    // One block for each of the two list items.
    ASSERT_EQ(card->markdown()->blocks().size(), 2U);
    card->footer().copyButton().click();
    // The dashes become bullets, the bold and code marks go, and each item keeps its own line.
    EXPECT_EQ(calls.back(), "copy • First point\n• Second, with code");

    model.setContent(bubble(BubbleContentKind::aiAnswer, markdown));
    card->footer().copyButton().click();
    EXPECT_EQ(calls.back(), "copy " + markdown);
}

TEST_F(ResultBubbleCardViewTest, AnInactiveCardIsAOnePointPlaceholder) {
    model.setContent(bubble(BubbleContentKind::translation, "Hello"));
    EXPECT_GT(card->fittingSize().height(), 100);
    // The fitting width is 404 + 32 = 436 for a translation.
    EXPECT_EQ(card->fittingSize().width(), 404 + 32);
    // Going idle drops the body widget and leaves a size of 1 by 1, so the card must be made
    // active again before it can show anything.
    model.resetToIdle();
    EXPECT_EQ(card->fittingSize(), QSize(1, 1));
    EXPECT_EQ(card->bodyWidget(), nullptr);

    // Shown again from idle with a wider kind: the text takes that kind's width.
    model.setHostedContentActive(true);
    model.setAnimating(true);
    model.setContent(bubble(BubbleContentKind::aiAnswer, "Hello", true));
    ASSERT_NE(card->streamingText(), nullptr);
    // The text alone is 436 wide here. The equal number above was the whole width of a translation
    // card, so the text can't have kept its earlier width.
    EXPECT_EQ(card->streamingText()->width(), 436);
    // The scroll area is wider than the text by the indicator's room, so the indicator takes no
    // width from the words.
    EXPECT_EQ(card->bodyScroll()->width(), 436 + ResultBubbleCardView::scrollIndicatorRoom);
}

}  // namespace
}  // namespace glimmet
