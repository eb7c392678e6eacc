/*
 * Drives a bubble controller through showing, updating, resizing and dismissing on a virtual
 * clock, with a fake window standing in for the real one. A test calls show, update or dismiss,
 * moves the scheduler forward, and then reads what the controller did to the window and which
 * handlers it reached. The fake window measures the shared view model with simple arithmetic, so
 * the heights the tests expect can be worked out by hand. Work the controller posts or delays runs
 * when the scheduler is advanced, so the order of update, runPosted and advance is part of what
 * each test checks.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/panels/BubbleKindMetrics.h"
#include "app/panels/BubblePlacement.h"
#include "app/panels/BubbleWindowLevel.h"
#include "app/panels/ResultBubblePanelController.h"
#include "app/platform/fake/FakeScreenList.h"
#include "app/platform/fake/FakeSpeechSynthesizer.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

// Forty characters a line, 22 points a line; the cursor counts as two characters.
double fakeBodyHeight(std::string_view text, bool loading, double) {
    // Adding 39 before the integer division rounds up to whole lines: 40 characters give 1 line
    // (22 points), 41 give 2 (44). With the cursor, 38 characters still fit on one line and 39
    // start a second.
    const std::size_t characters = text.size() + (loading ? 2 : 0);
    return 22.0 * static_cast<double>((characters + 39) / 40);
}

// A bubble window whose fitting height is a header and footer of 110 plus the capped body.
class FakeBubbleWindow final : public CapsulePanelWindow {
  public:
    // Keeps a reference only, so the model has to outlive the window. Measuring reads the model's
    // current content, which is how an update changes the fitting height without the window being
    // told.
    explicit FakeBubbleWindow(ResultBubbleViewModel& model) : model_(model) {}

    bool isVisible() const override { return visible; }
    SelectionRect frame() const override { return currentFrame; }
    void setFrame(const SelectionRect& frame) override {
        currentFrame = frame;
        // The history lets a test check every step of a growth, and the counter shows whether an
        // unchanged frame was set again.
        frames.push_back(frame);
        ++frameChanges;
    }
    double alpha() const override { return currentAlpha; }
    void setAlpha(double alpha) override { currentAlpha = alpha; }
    void startFadeOut(double seconds) override {
        fading = true;
        fadeSeconds = seconds;
        // Alpha drops to zero at once because the fake has no clock; when a fade ends is decided
        // by the controller's own timer on the scheduler.
        currentAlpha = 0;
    }
    void cancelFade() override {
        fading = false;
        // Full alpha comes back together with the flag, so a bubble shown again in the middle of a
        // fade is not left see-through.
        currentAlpha = 1;
    }
    bool ignoresMouseEvents() const override { return ignoresMouse; }
    void setIgnoresMouseEvents(bool ignores) override { ignoresMouse = ignores; }
    int level() const override { return currentLevel; }
    void setLevel(int level) override { currentLevel = level; }
    void orderFront() override { visible = true; }
    void orderOut() override {
        // Alpha is left as it was, so a value of 1 after a completed fade shows that the
        // controller restored it.
        visible = false;
        fading = false;
    }
    PanelContentSize fittingContentSize() override {
        // Counts each measurement, including those reachableContentHeight makes for finished
        // content, so tests can tell skipped work from work that merely changed nothing.
        ++measurements;
        const BubbleContent& content = model_.content();
        const BubbleKindMetrics metrics = BubbleKindMetrics::forKind(content.kind);
        // An empty body adds nothing even while loading, although the text measure would count the
        // cursor as a line. A waiting bubble therefore fits 110, which the controller raises to
        // its 136 minimum.
        const double body = content.bodyText.empty()
                                ? 0
                                : std::min(fakeBodyHeight(content.bodyText, content.isLoading, 0), bodyCap());
        return {metrics.cardWidth + 32, chrome + body};
    }
    // An answer still coming grows until its body scrolls.
    double reachableContentHeight() override {
        const BubbleContent& content = model_.content();
        // While loading this gives the height the answer may still reach: 110 + 232 = 342 for a
        // translation without a limit. Finished content can grow no further, so its fitting height
        // is the answer.
        return content.isLoading ? chrome + bodyCap() : fittingContentSize().height;
    }
    // Within a limit the body scrolls sooner.
    void setContentHeightLimit(std::optional<double> limit) override { heightLimit = limit; }
    double bodyCap() const {
        const double cap = BubbleKindMetrics::forKind(model_.content().kind).bodyHeight;
        // The limit covers the whole window, so the chrome comes off before it is compared with
        // the body's cap. A limit of 254 leaves 254 - 110 = 144 for the body instead of 232.
        return heightLimit ? std::min(cap, *heightLimit - chrome) : cap;
    }

    bool visible = false;
    SelectionRect currentFrame;
    double currentAlpha = 1;
    bool fading = false;
    double fadeSeconds = 0;
    bool ignoresMouse = false;
    int currentLevel = 0;
    int measurements = 0;
    int frameChanges = 0;
    // In the order they were set. A test that wants only the frames after opening clears this
    // first.
    std::vector<SelectionRect> frames;
    // Header, footer and paddings.
    double chrome = 110;
    std::optional<double> heightLimit;

  private:
    ResultBubbleViewModel& model_;
};

// Y grows upward here: the anchor spans y 500 to 518, and a bubble below it has smaller y values.
// Its horizontal centre is 720.
const SelectionRect bubbleAnchor{700, 500, 40, 18};

// Replace is allowed by default, so a test that changes only this flag makes a change that leaves
// the text alone.
BubbleContent streamedBubble(std::string body, bool loading = false) {
    BubbleContent content;
    content.kind = BubbleContentKind::translation;
    content.title = "翻译";
    content.bodyText = std::move(body);
    content.isLoading = loading;
    content.targetLanguageCode = "en";
    content.canReplaceOriginal = true;
    return content;
}

class ResultBubblePanelControllerTest : public ::testing::Test {
  protected:
    ResultBubblePanelControllerTest() {
        // One screen of 1440 by 900 with its origin at zero, so placements can be computed
        // directly from the anchor.
        screens.screenList = {{{0, 0, 1440, 900}, {0, 0, 1440, 900}}};
        // Installed before any show, so the first report is recorded too.
        controller.onVisibilityChanged = [this](bool visible) { visibility.push_back(visible); };
    }

    // Each call is recorded with the index of its handler set, which tells the handlers of one
    // show from those of another. onRepolish and onCapsuleInTheWay stay unset, so the controller
    // also meets missing handlers.
    ResultBubbleActions handlers(int index) {
        ResultBubbleActions actions;
        actions.onCopy = [this, index](const std::string& text) {
            calls.push_back(std::to_string(index) + " copy " + text);
            // The result travels back through the controller to the card, and decides whether the
            // copied feedback appears.
            return copyTaken;
        };
        actions.onReplace = [this, index](const std::string& text) {
            calls.push_back(std::to_string(index) + " replace " + text);
        };
        actions.onRetranslate = [this, index](const std::string& code) {
            calls.push_back(std::to_string(index) + " retranslate " + code);
        };
        actions.onRetry = [this, index] { calls.push_back(std::to_string(index) + " retry"); };
        actions.onDismiss = [this, index] { calls.push_back(std::to_string(index) + " dismiss"); };
        return actions;
    }

    void show(const BubbleContent& content = streamedBubble("Hello"),
              std::optional<int> layer = std::nullopt) {
        // Handler sets are numbered from 1 in the order of the shows, so "2 dismiss" comes from
        // the second show of a test.
        controller.show(content, bubbleAnchor, layer, handlers(++shows));
    }

    // Lets the show's next turn run and the bubble settle.
    void settle() { scheduler.advance(1s); }

    VirtualScheduler scheduler;
    FakeScreenList screens;
    FakeSpeechSynthesizer synthesizer;
    // Not owned: it points at the window the factory handed to the controller, and is valid only
    // while the controller keeps that window.
    FakeBubbleWindow* window = nullptr;
    // The actions the controller gave the card; calling one here stands for a click on the card's
    // button.
    ResultBubbleActions card;
    std::vector<std::string> hostCalls;
    // The members these lambdas write (card, window and hostCalls) are declared above the
    // controller, so they are initialized before it and destroyed after it. Declared below,
    // window's own initializer could reset a pointer the factory had already stored.
    ResultBubblePanelController controller{
        scheduler,
        screens,
        synthesizer,
        [this](ResultBubbleViewModel& model, BubbleSpeechController&, ResultBubbleActions actions) {
            card = std::move(actions);
            auto made = std::make_unique<FakeBubbleWindow>(model);
            window = made.get();
            return made;
        },
        &fakeBodyHeight,
        TranslationHostPlacement{[this](double x, double y) {
                                     hostCalls.push_back("origin " + std::to_string(static_cast<int>(x)) +
                                                         "," + std::to_string(static_cast<int>(y)));
                                 },
                                 [this] { hostCalls.push_back("shutdown"); }}};
    std::vector<bool> visibility;
    std::vector<std::string> calls;
    bool copyTaken = true;
    int shows = 0;
};

TEST_F(ResultBubblePanelControllerTest, ShowPlacesTheBubbleBelowTheAnchorWithoutFocusAndPresentsItNextTurn) {
    // The requested layer of 2000 is there to show that the window's level is held at the ceiling.
    show(streamedBubble("Hello"), 2000);
    EXPECT_TRUE(controller.isVisible());
    EXPECT_TRUE(controller.placedBelowAnchor());
    // 436 wide (card + padding), 136 tall (the floor), centred under the bubbleAnchor, 6 below it.
    EXPECT_EQ(window->currentFrame, (SelectionRect{502, 358, 436, 136}));
    EXPECT_EQ(window->currentLevel, BubbleWindowLevel::ceiling);
    EXPECT_EQ(visibility, (std::vector<bool>{true}));
    EXPECT_EQ(hostCalls, (std::vector<std::string>{"origin 4,4"}));
    EXPECT_TRUE(controller.viewModel().isHostedContentActive());
    EXPECT_TRUE(controller.viewModel().isAnimating());
    // The window is already ordered in, but the view model turns presented only on the next turn,
    // so the card is first seen in its unpresented state and can animate from there.
    EXPECT_FALSE(controller.viewModel().isPresented());
    scheduler.runPosted();
    EXPECT_TRUE(controller.viewModel().isPresented());
    EXPECT_TRUE(controller.contains(600, 400));
    // The point lies above the bubble's top edge at 494, although its x is within the bubble.
    EXPECT_FALSE(controller.contains(600, 520));
}

// The bubble says "copied" only for text the clipboard took.
TEST_F(ResultBubblePanelControllerTest, ARefusedCopyShowsNoCopiedFeedback) {
    show();
    copyTaken = false;
    EXPECT_FALSE(card.onCopy("Hello"));
    EXPECT_FALSE(controller.viewModel().copiedFeedbackActive());
    EXPECT_EQ(calls, (std::vector<std::string>{"1 copy Hello"}));
    copyTaken = true;
    EXPECT_TRUE(card.onCopy("Hello"));
    EXPECT_TRUE(controller.viewModel().copiedFeedbackActive());
}

TEST_F(ResultBubblePanelControllerTest, TheCardsButtonsReachTheCurrentHandlersOnly) {
    show();
    card.onCopy("Hello");
    EXPECT_TRUE(controller.viewModel().copiedFeedbackActive());
    card.onReplace("Hello");
    card.onRetranslate("ja");
    card.onRepolish(PolishStyle::concise);  // no handler: skipped
    ResultBubbleActions next = handlers(7);
    // The card keeps the actions it was built with; they pass through the controller, so swapping
    // the handlers reaches an open card without rebuilding it.
    controller.updateHandlers(std::move(next));
    card.onRetry();
    EXPECT_EQ(calls,
              (std::vector<std::string>{"1 copy Hello", "1 replace Hello", "1 retranslate ja", "7 retry"}));

    // After a dismissal no earlier handler is reached.
    calls.clear();
    controller.dismiss(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"7 dismiss"}));
    card.onCopy("x");
    card.onRetry();
    // The one call left is the dismissal itself: both the copy and the retry found no handler to
    // reach.
    EXPECT_EQ(calls.size(), 1U);
}

TEST_F(ResultBubblePanelControllerTest, AnimatedDismissalFadesOnceAndRunsTheCallbackAfterTheFade) {
    show();
    settle();
    // The card's own dismiss button takes the animated path, so the handler is held back until the
    // fade is over.
    card.onDismiss();
    EXPECT_TRUE(controller.isDismissing());
    EXPECT_FALSE(controller.isVisible());
    // A fading bubble lets clicks through to what lies behind it, though it is still on screen.
    EXPECT_TRUE(window->ignoresMouse);
    EXPECT_TRUE(window->fading);
    EXPECT_DOUBLE_EQ(window->fadeSeconds, 0.11);
    EXPECT_FALSE(controller.viewModel().isPresented());
    EXPECT_FALSE(controller.viewModel().isAnimating());
    controller.dismiss(true);  // ignored while fading
    EXPECT_EQ(visibility, (std::vector<bool>{true, false}));
    scheduler.advance(100ms);
    // The fade lasts 110 ms: after 100 ms the callback is still held, and the next 10 ms complete
    // it.
    EXPECT_TRUE(calls.empty());
    scheduler.advance(10ms);
    EXPECT_EQ(calls, (std::vector<std::string>{"1 dismiss"}));
    EXPECT_FALSE(window->visible);
    EXPECT_EQ(window->currentAlpha, 1);
    EXPECT_FALSE(controller.viewModel().isHostedContentActive());
    // Waiting on shows that no timer left over from the fade runs the callback a second time.
    scheduler.advance(1s);
    EXPECT_EQ(calls.size(), 1U);
}

TEST_F(ResultBubblePanelControllerTest, DismissingAtOnceDuringAFadeRunsTheHeldCallbackNow) {
    show();
    settle();
    controller.dismiss(true);
    EXPECT_TRUE(calls.empty());
    controller.dismiss(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"1 dismiss"}));
    EXPECT_FALSE(window->visible);
    // The immediate dismissal also has to retire the fade's timer, or the callback would run again
    // within the second that follows.
    EXPECT_FALSE(controller.isDismissing());
    scheduler.advance(1s);
    EXPECT_EQ(calls.size(), 1U);
}

TEST_F(ResultBubblePanelControllerTest, ShowDuringAFadeSupersedesItAndDropsTheHeldCallback) {
    show();
    settle();
    controller.dismiss(true);
    scheduler.advance(50ms);
    // Shown 50 ms into a fade of 110 ms. The timer of the old fade would fire 60 ms later and hide
    // the new bubble if the show did not make it void.
    show(streamedBubble("Second"));
    EXPECT_FALSE(window->fading);
    EXPECT_EQ(window->currentAlpha, 1);
    EXPECT_FALSE(window->ignoresMouse);
    EXPECT_TRUE(controller.isVisible());
    scheduler.advance(1s);
    // The first show's dismiss handler is dropped for good, as its bubble was replaced and not
    // closed.
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(window->visible);
    EXPECT_TRUE(controller.viewModel().isPresented());
}

TEST_F(ResultBubblePanelControllerTest, DismissalWhileHiddenStillReportsAndCallsBack) {
    // Nothing was shown yet and no handlers exist, so the only trace is the report that the bubble
    // is not visible.
    controller.dismiss(true);
    EXPECT_EQ(visibility, (std::vector<bool>{false}));
    show();
    controller.dismiss(false);
    show();
    settle();
    // Invalidating dismisses at once, runs the held handlers' dismiss, shuts the host placement
    // down and puts the idle content back.
    controller.invalidate();
    EXPECT_FALSE(window->visible);
    EXPECT_EQ(calls, (std::vector<std::string>{"1 dismiss", "2 dismiss"}));
    EXPECT_EQ(hostCalls.back(), "shutdown");
    EXPECT_EQ(controller.viewModel().content(), ResultBubbleViewModel::idleContent());
}

TEST_F(ResultBubblePanelControllerTest, UpdatesStopSpeechUnlessOnlyTheFinishedBodyStays) {
    show(streamedBubble("Hello there"));
    settle();
    // Starts speech only when it is silent, since toggling while it speaks would stop it. The
    // ASSERT ends only this lambda, not the test around it.
    const auto speak = [&] {
        if (!controller.speechController().isSpeaking()) {
            controller.speechController().toggle(controller.viewModel().content().bodyText, "en");
        }
        ASSERT_TRUE(controller.speechController().isSpeaking());
    };
    speak();
    controller.update(streamedBubble("Hello there"));  // equal: nothing at all
    EXPECT_TRUE(controller.speechController().isSpeaking());
    BubbleContent retitled = streamedBubble("Hello there");
    retitled.title = "Other";
    controller.update(retitled);  // finished, same body
    EXPECT_TRUE(controller.speechController().isSpeaking());
    // A changed body stops speech even when the new text starts with the old one, because what is
    // being read is no longer what is shown.
    controller.update(streamedBubble("Hello there, friend"));
    EXPECT_FALSE(controller.speechController().isSpeaking());
    speak();
    // The body is the same, but the answer is loading again, which is enough to stop speech.
    controller.update(streamedBubble("Hello there, friend", true));
    EXPECT_FALSE(controller.speechController().isSpeaking());
}

TEST_F(ResultBubblePanelControllerTest, ReplaceCanBeTurnedOnOnlyWhereItMeansSomething) {
    BubbleContent withoutReplace = streamedBubble("Hello");
    withoutReplace.canReplaceOriginal = false;
    // A hidden bubble ignores the request, so the flag cannot leak into the content of the next
    // show.
    controller.setCanReplaceOriginal(true);  // hidden
    EXPECT_FALSE(controller.viewModel().content().canReplaceOriginal);

    show(withoutReplace);
    controller.setCanReplaceOriginal(true);
    EXPECT_TRUE(controller.viewModel().content().canReplaceOriginal);
    controller.setCanReplaceOriginal(false);
    EXPECT_FALSE(controller.viewModel().content().canReplaceOriginal);

    // Neither kind takes the flag, even though the bubble is visible and has a body. Each pass
    // shows over the bubble still open from before.
    for (const BubbleContentKind kind : {BubbleContentKind::dictionary, BubbleContentKind::qrCode}) {
        BubbleContent other = withoutReplace;
        other.kind = kind;
        show(other);
        controller.setCanReplaceOriginal(true);
        EXPECT_FALSE(controller.viewModel().content().canReplaceOriginal) << rawValue(kind);
    }
    BubbleContent failed = withoutReplace;
    // Having an error message set is what rules replace out here; kind and body are those that
    // accepted it above.
    failed.errorMessage = "";
    show(failed);
    controller.setCanReplaceOriginal(true);
    EXPECT_FALSE(controller.viewModel().content().canReplaceOriginal);
}

// Forty characters make one line of the fake measure.
std::string bodyLines(int count) {
    // Two characters are left for the cursor: bodyLines(4) has 158, which the cursor brings to
    // 160, exactly four lines. Without the cursor the line count is the same. The count must be at
    // least 1, since zero would wrap the unsigned size.
    return std::string(static_cast<std::size_t>(40 * count) - 2, 'a');
}

TEST_F(ResultBubblePanelControllerTest, ANewLineResizesOnTheNextTurnButNeverFasterThanTheThrottle) {
    show(streamedBubble(bodyLines(1), true));
    settle();
    const SelectionRect first = window->currentFrame;
    ASSERT_EQ(first.height, 136);

    // A second, third and fourth line: 22 points each.
    controller.update(streamedBubble(bodyLines(4), true));
    // The update itself moves nothing: the resize is posted, so several changes within one turn
    // can share one layout.
    EXPECT_EQ(window->currentFrame, first);
    scheduler.runPosted();
    EXPECT_EQ(window->currentFrame.height, 110 + 88);
    // The top edge stays: the bubble is below its anchor.
    EXPECT_EQ(window->currentFrame.maxY(), first.maxY());

    // Another line 20 ms later waits until the last resize is 60 ms old.
    scheduler.advance(20ms);
    controller.update(streamedBubble(bodyLines(5), true));
    scheduler.runPosted();
    EXPECT_EQ(window->currentFrame.height, 198);
    EXPECT_TRUE(controller.hasPendingResize());
    // The last resize was 20 ms ago, so 40 ms of the 60 remain: nothing changes after 39 and the
    // fifth line's 110 + 110 = 220 arrives with the next one.
    scheduler.advance(39ms);
    EXPECT_EQ(window->currentFrame.height, 198);
    scheduler.advance(1ms);
    EXPECT_EQ(window->currentFrame.height, 220);
    EXPECT_EQ(window->currentFrame.maxY(), first.maxY());

    // Just under the interval the wait is never shorter than 5 ms.
    scheduler.advance(59ms);
    controller.update(streamedBubble(bodyLines(6), true));
    scheduler.advance(4ms);
    EXPECT_EQ(window->currentFrame.height, 220);
    scheduler.advance(1ms);
    EXPECT_EQ(window->currentFrame.height, 242);
}

TEST_F(ResultBubblePanelControllerTest, CharactersOnTheSameLineResizeOnceTheyPause) {
    // 41 characters and the cursor make 43. The six added below bring that to 49, still within the
    // 80 of two lines, so no update here starts a new line.
    const std::string body(41, 'a');  // two lines with the cursor
    show(streamedBubble(body, true));
    settle();
    const int measurements = window->measurements;
    controller.update(streamedBubble(body + "bb", true));
    scheduler.advance(100ms);
    controller.update(streamedBubble(body + "bbcc", true));
    scheduler.advance(100ms);
    controller.update(streamedBubble(body + "bbccdd", true));
    // Every update restarts a wait of 140 ms. The first came 339 ms ago by now, and nothing has
    // been measured.
    scheduler.advance(139ms);
    EXPECT_EQ(window->measurements, measurements);
    scheduler.advance(1ms);
    EXPECT_EQ(window->measurements, measurements + 1);
    // The count is of the body alone, 41 + 6 = 47, without the cursor.
    EXPECT_EQ(controller.resizeState().lastMeasuredCharCount, 47U);
}

TEST_F(ResultBubblePanelControllerTest, AStreamPastTheScrollHeightStopsGrowingThePanel) {
    show(streamedBubble(bodyLines(1), true));
    settle();
    // 232 is the body's cap; 12 lines measure 264, past 232 + 24.
    controller.update(streamedBubble(bodyLines(12), true));
    scheduler.advance(100ms);
    EXPECT_EQ(window->currentFrame.height, 110 + 232);
    // The first resize that hits the cap does not stop the measuring yet; the flag is set once a
    // later update, here to 14 lines, finds the body still past it.
    EXPECT_FALSE(controller.resizeState().bodyReachedMaxHeight);
    controller.update(streamedBubble(bodyLines(14), true));
    scheduler.advance(200ms);
    EXPECT_TRUE(controller.resizeState().bodyReachedMaxHeight);
    const int measurements = window->measurements;
    controller.update(streamedBubble(bodyLines(20), true));
    scheduler.advance(1s);
    // Once the flag is set, further text only scrolls, so even six more lines cost no measurement.
    EXPECT_EQ(window->measurements, measurements);

    // A restarted stream (shorter body) is a structural change: it is measured anew, and the
    // bubble keeps its height.
    controller.update(streamedBubble(bodyLines(1), true));
    // The flag must be cleared here, or the new stream would go unmeasured for the rest of the
    // showing.
    EXPECT_FALSE(controller.resizeState().bodyReachedMaxHeight);
    scheduler.runPosted();
    EXPECT_EQ(window->currentFrame.height, 110 + 232);
}

TEST_F(ResultBubblePanelControllerTest, WhileItShowsTheBubbleNeverShrinksAndUnchangedFramesAreLeftAlone) {
    show(streamedBubble(bodyLines(1), true));
    settle();
    controller.update(streamedBubble(bodyLines(6), true));
    scheduler.advance(100ms);
    EXPECT_EQ(window->currentFrame.height, 242);
    // A structural change that measures smaller keeps the height while the answer streams.
    window->chrome = 60;
    BubbleContent smaller = streamedBubble(bodyLines(6), true);
    smaller.canReplaceOriginal = false;
    controller.update(smaller);
    scheduler.runPosted();
    EXPECT_EQ(window->currentFrame.height, 242);
    // The floor remembers the tallest height of this showing, and later measurements are raised to
    // it.
    EXPECT_EQ(controller.resizeState().heightFloor, 242);

    const int frames = window->frameChanges;
    BubbleContent again = smaller;
    again.canReplaceOriginal = true;
    controller.update(again);
    scheduler.runPosted();
    // Measured again at 192 and raised to 242, the frame equals the current one, so the window is
    // not touched.
    EXPECT_EQ(window->frameChanges, frames);

    // Loading ends with a shorter answer: the bubble keeps its height.
    controller.update(streamedBubble(bodyLines(1)));
    scheduler.runPosted();
    EXPECT_EQ(window->currentFrame.height, 242);

    // The next showing starts over at the size of what it shows.
    controller.dismiss(false);
    show(streamedBubble(bodyLines(1)));
    EXPECT_EQ(window->currentFrame.height, 136);
}

// Wherever it opens, a bubble keeps its place through a whole answer: from waiting, through the
// stream past where its body scrolls, to a shorter finished answer and a new language. It opens at
// the size of what it shows, grows only away from its anchor (downward below it, upward above it),
// never shrinks, never moves its edge facing the anchor and never covers the anchor, also where
// the room beside it is less than the answer may take.
TEST_F(ResultBubblePanelControllerTest, ABubbleOpensAtItsSizeAndGrowsAwayFromTheSelection) {
    struct Case {
        const char* name;
        SelectionRect anchor;
        bool below;
    };
    // Below the anchor at y 100 only 100 - 6 - 10 = 84 points are free, less than the 136 minimum,
    // so that bubble goes above. The tall anchor leaves 254 on each side, short of the 342 a full
    // answer takes, and the bubble settles below.
    const Case cases[] = {
        {"mid screen", {700, 500, 40, 18}, true},
        {"near the top", {700, 860, 40, 14}, true},
        {"near the bottom: above, growing upward", {700, 100, 40, 18}, false},
        {"a tall selection with little room on either side: held to the room below",
         {700, 270, 40, 360},
         true},
    };
    for (const Case& c : cases) {
        BubbleContent waiting = streamedBubble("", true);
        controller.show(waiting, c.anchor, std::nullopt, handlers(++shows));
        scheduler.advance(200ms);  // past the grace a waiting bubble gives its answer
        ASSERT_TRUE(controller.isVisible()) << c.name;
        const SelectionRect opened = window->currentFrame;
        EXPECT_EQ(opened.height, 136) << c.name << ": it opens at the size of what it shows";
        // The opening frame was kept aside, so what follows holds only the changes the answer
        // causes.
        window->frames.clear();
        // Goes past the cap, since 12 and 14 lines measure 264 and 308 against 232. The 100 ms
        // between updates lets each throttled resize run.
        for (const int lines : {1, 2, 3, 5, 8, 12, 14}) {
            controller.update(streamedBubble(bodyLines(lines), true));
            scheduler.advance(100ms);
        }
        controller.update(streamedBubble(bodyLines(2)));  // finished, shorter
        scheduler.advance(200ms);
        controller.update(waiting);  // another language asked for
        scheduler.advance(200ms);
        controller.update(streamedBubble(bodyLines(1)));
        scheduler.advance(200ms);

        EXPECT_EQ(controller.placedBelowAnchor(), c.below) << c.name;
        EXPECT_GT(window->frames.size(), 2U) << c.name << ": it grew";
        std::vector<SelectionRect> seen = window->frames;
        // Puts the opening frame first, so the first growth step is compared with it as well.
        seen.insert(seen.begin(), opened);
        for (std::size_t i = 1; i < seen.size(); ++i) {
            EXPECT_GE(seen[i].height, seen[i - 1].height) << c.name << ": shrank at frame " << i;
            if (c.below) {
                EXPECT_EQ(seen[i].maxY(), seen[i - 1].maxY())
                    << c.name << ": its top edge moved at frame " << i;
            } else {
                EXPECT_EQ(seen[i].y, seen[i - 1].y) << c.name << ": its bottom edge moved at frame " << i;
            }
        }
        // Every frame is checked, not just the last, because a bubble that covered the anchor for
        // one step would be seen doing so.
        for (const SelectionRect& frame : seen) {
            if (c.below) {
                EXPECT_LE(frame.maxY(), c.anchor.y - BubblePlacement::anchorGap) << c.name;
            } else {
                EXPECT_GE(frame.y, c.anchor.maxY() + BubblePlacement::anchorGap) << c.name;
            }
            EXPECT_GE(frame.y, 10) << c.name << ": inside the screen";
            EXPECT_LE(frame.maxY(), 890) << c.name << ": inside the screen";
        }
        controller.dismiss(false);
    }
}

// The capsule sits where only its place holds the answer: the bubble takes it and says so, once.
TEST_F(ResultBubblePanelControllerTest, ABubbleThatNeedsTheCapsulesPlaceAsksForIt) {
    // Shared by both passes: it has to stay 0 after the first and be exactly 1 after the second.
    int asked = 0;
    const SelectionRect word{700, 100, 40, 18};
    for (const bool capsuleAbove : {false, true}) {
        ResultBubbleActions actions = handlers(++shows);
        actions.onCapsuleInTheWay = [&asked] { ++asked; };
        // Below the word there is no room; above it a tall capsule leaves 58 points too few.
        const SelectionRect capsule =
            capsuleAbove ? SelectionRect{600, 120, 240, 480} : SelectionRect{300, 100, 240, 18};
        controller.show(streamedBubble(bodyLines(3), true), BubbleAnchor(word, capsule), std::nullopt,
                        std::move(actions));
        EXPECT_EQ(asked, capsuleAbove ? 1 : 0);
        EXPECT_EQ(controller.placement().takesCapsulePlace, capsuleAbove);
        // Taking the capsule's place does not loosen the rule about the word, which must stay
        // uncovered in both passes.
        EXPECT_GE(window->currentFrame.y, word.maxY() + BubblePlacement::anchorGap);
        controller.dismiss(false);
    }
}

TEST_F(ResultBubblePanelControllerTest, StepsOfAnEarlierPresentationDoNothing) {
    show(streamedBubble(bodyLines(1), true));
    settle();
    controller.update(streamedBubble(bodyLines(3), true));
    scheduler.advance(10ms);
    // The resize for three lines ran within the last 10 ms, so this one is throttled and still
    // waiting when the dismissal comes.
    controller.update(streamedBubble(bodyLines(5), true));
    ASSERT_TRUE(controller.hasPendingResize());
    controller.dismiss(false);
    EXPECT_FALSE(controller.hasPendingResize());
    const int frames = window->frameChanges;
    scheduler.advance(1s);
    // The waiting resize belonged to the closed showing; had it run, it would have set a frame on
    // a hidden window.
    EXPECT_EQ(window->frameChanges, frames);

    // A hidden bubble only takes the content.
    controller.update(streamedBubble("later"));
    scheduler.advance(1s);
    EXPECT_EQ(window->frameChanges, frames);
    // The content is stored although no layout follows, so the model holds the latest text.
    EXPECT_EQ(controller.viewModel().content().bodyText, "later");
}

}  // namespace
}  // namespace glimmet
