/*
 * Test doubles for the ports a coordinator drives: selection capture, result bubble, command
 * palette, streamed actions, selection replacement, executors and the settings pages' tests. Calls
 * coming in are stored in public vectors, counters and fields that a test reads afterwards.
 * Handlers handed over are stored too, so a test can play the user or the platform by calling
 * them. The bubble and the palette also keep a small open or closed state and report its changes
 * through their visibility handler. The two scripted classes hand back outcomes a test has set
 * beforehand, and the executor can hold its completions until the test releases them.
 */
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/capture/SelectionCapture.h"
#include "app/coordinator/ResultBubblePresenter.h"
#include "app/coordinator/SettingsTestServices.h"
#include "app/coordinator/StreamedActionRunner.h"
#include "app/executors/ActionExecutor.h"
#include "app/panels/QuickPalettePresenting.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet::testing_support {

// Records what the coordinator asks of the capture and lets a test play its callbacks.
class FakeSelectionCapture final : public SelectionCapture {
  public:
    void setCallbacks(Callbacks given) override { callbacks = std::move(given); }
    void start() override { ++starts; }
    void stop() override { ++stops; }
    void applyConfig(const AppConfig& config) override { applied.push_back(config); }
    void triggerManualCapture() override { ++manualCaptures; }
    void triggerPaletteCapture() override { ++paletteCaptures; }
    void setFloatingPanelVisible(bool visible) override { panelVisibility.push_back(visible); }
    bool hotkeyRefused() const override { return refusesHotkey; }
    bool paletteHotkeyRefused() const override { return refusesPaletteHotkey; }

    // Public so that a test can fire a capture event itself. The members are empty until
    // setCallbacks has run.
    Callbacks callbacks;
    int starts = 0;
    int stops = 0;
    int manualCaptures = 0;
    int paletteCaptures = 0;
    std::vector<AppConfig> applied;
    std::vector<bool> panelVisibility;
    // Set by a test before the question is asked; the two flags are independent, so one shortcut
    // can be refused while the other is accepted.
    bool refusesHotkey = false;
    bool refusesPaletteHotkey = false;
};

// Keeps each content, anchor and dismissal in call order. A show goes to shown and a change in
// place goes to updated, so a test can tell a newly opened bubble from one that was reused.
class FakeResultBubble final : public ResultBubblePresenter {
  public:
    bool isShowing() const override { return showing; }
    SelectionRect frame() const override { return currentFrame; }
    // False without an owned window. The edges count as inside: a window at x 10 with width 100
    // contains x 10 and x 110, but not 111.
    bool ownedWindowContains(double x, double y) const override {
        return ownedWindow && x >= ownedWindow->x && x <= ownedWindow->x + ownedWindow->width &&
               y >= ownedWindow->y && y <= ownedWindow->y + ownedWindow->height;
    }
    bool hasOwnedWindowOpen() const override { return ownedWindow.has_value(); }
    // Content, anchor, handlers and the showing flag are all stored before visibility is reported,
    // so a callback that asks isShowing or uses the handlers already finds the new state.
    void show(BubbleContent content, const BubbleAnchor& anchor, std::optional<std::int64_t>,
              Handlers given) override {
        shown.push_back(std::move(content));
        anchors.push_back(anchor);
        handlers = std::move(given);
        showing = true;
        if (visibility) {
            visibility(true);
        }
    }
    void updateHandlers(Handlers given) override { handlers = std::move(given); }
    void update(BubbleContent content) override { updated.push_back(std::move(content)); }
    // Each call is recorded, even on a closed bubble, but visibility and onDismiss follow only
    // when it was showing. Two calls in a row thus leave two entries in dismissals and run the
    // handler once.
    void dismiss(bool animated) override {
        dismissals.push_back(animated);
        if (showing) {
            showing = false;
            if (visibility) {
                visibility(false);
            }
            // The bubble runs its dismissal handler as it closes.
            if (handlers.onDismiss) {
                // Runs from a copy because the handler may call show or updateHandlers, which
                // would replace the stored function while it is still executing.
                auto onDismiss = handlers.onDismiss;
                onDismiss();
            }
        }
    }
    void setCanReplaceOriginal(bool canReplace) override { canReplaceCalls.push_back(canReplace); }
    void invalidate() override { ++invalidations; }
    void setVisibilityHandler(std::function<void(bool)> handler) override { visibility = std::move(handler); }

    bool showing = false;
    // A fixed place that show leaves alone, whatever the anchor; a test assigns another one when
    // the position matters.
    SelectionRect currentFrame{0, 0, 300, 200};
    // A menu or dialog of the bubble, open.
    std::optional<SelectionRect> ownedWindow;
    std::vector<BubbleContent> shown;
    std::vector<BubbleContent> updated;
    std::vector<BubbleAnchor> anchors;
    std::vector<bool> dismissals;
    std::vector<bool> canReplaceCalls;
    int invalidations = 0;
    Handlers handlers;
    std::function<void(bool)> visibility;
};

// The palette as its controller behaves towards the coordinator: showing reports visibility, a
// close runs the showing's close handler once, running an entry closes it without that handler.
class FakeCommandPalette final : public QuickPalettePresenting {
  public:
    void show(const std::optional<SelectionContext>& context, const AppConfig&, bool isChineseUI,
              const std::optional<RunningApplication>& previousApp, ExecuteHandler onExecute,
              std::function<void()> onDismiss) override {
        showing = true;
        ++shows;
        shownContext = context;
        shownChinese = isChineseUI;
        shownPrevious = previousApp;
        execute = std::move(onExecute);
        dismissHandler = std::move(onDismiss);
        if (visibility) {
            visibility(true);
        }
    }
    // Unlike the result bubble's fake, this reports visibility false even when the palette was
    // already closed.
    void dismiss(bool restorePreviousApp) override {
        dismissals.push_back(restorePreviousApp);
        execute = nullptr;
        // Emptied before it is called, so a dismiss made from within the visibility or close
        // handler finds nothing to run a second time, and a show made from the close handler keeps
        // its own new handler.
        const auto handler = std::exchange(dismissHandler, nullptr);
        showing = false;
        if (visibility) {
            visibility(false);
        }
        if (handler) {
            handler();
        }
    }
    // Ignored while closed. An empty selection given to an open palette is recorded as well, and
    // it clears the one shown.
    void fillInSelection(const std::optional<SelectionContext>& context) override {
        if (showing) {
            filledIn.push_back(context);
            shownContext = context;
        }
    }
    void setActivationTime(std::uint32_t userTime) override { activationTimes.push_back(userTime); }
    void setActionAvailability(const ActionAvailability& availability) override {
        shownAvailability = availability;
    }
    bool isVisible() const override { return showing; }
    // A closed palette contains no point; for an open one the edges count as inside.
    bool contains(PalettePoint point) const override {
        return showing && point.x >= currentFrame.x && point.x <= currentFrame.x + currentFrame.width &&
               point.y >= currentFrame.y && point.y <= currentFrame.y + currentFrame.height;
    }
    void setOnVisibilityChanged(std::function<void(bool)> handler) override {
        visibility = std::move(handler);
    }
    void prewarm(const AppConfig&, bool isChineseUI) override { prewarmedChinese.push_back(isChineseUI); }
    void whenNextFrameDrawn(std::function<void()> handler) override { frameHandler = std::move(handler); }
    // The window draws itself.
    void drawFrame() {
        // Each handler serves one frame. It is taken out first, so a handler that asks for the
        // next frame registers a new one that waits for the next drawFrame.
        if (auto handler = std::exchange(frameHandler, nullptr)) {
            handler();
        }
    }

    // The user runs `item`: the palette closes, then hands it over with the selection it showed.
    void run(const PaletteItem& item, ActionModifierState modifiers = {}) {
        // Both handlers are taken away before visibility is reported, so a dismiss made from that
        // report can neither run the close handler nor lose the entry being run.
        const auto handler = std::exchange(execute, nullptr);
        dismissHandler = nullptr;
        showing = false;
        if (visibility) {
            visibility(false);
        }
        if (handler) {
            // This is the latest selection: a fillInSelection that came after show has replaced
            // the one show was given.
            handler(item, modifiers, shownContext);
        }
    }

    bool showing = false;
    int shows = 0;
    // The time given before each show.
    std::vector<std::uint32_t> activationTimes;
    SelectionRect currentFrame{400, 400, 500, 300};
    std::optional<SelectionContext> shownContext;
    std::vector<std::optional<SelectionContext>> filledIn;
    std::optional<ActionAvailability> shownAvailability;
    bool shownChinese = false;
    std::optional<RunningApplication> shownPrevious;
    ExecuteHandler execute;
    std::function<void()> dismissHandler;
    std::vector<bool> dismissals;
    std::function<void(bool)> visibility;
    std::function<void()> frameHandler;
    // The interface language of each prewarm.
    std::vector<bool> prewarmedChinese;
};

// Records each streamed run as "<road> <detail>".
class FakeStreamedActions final : public StreamedActionRunner {
  public:
    // A missing target is written as a dash, so the action "translate" without a target gives
    // "translate translate -", and with "ja" it gives "translate translate ja".
    void runInlineTranslation(const SelectionContext&, const std::optional<std::string>& target,
                              const std::string& actionID, bool) override {
        runs.push_back("translate " + actionID + " " + target.value_or("-"));
    }
    void runInlinePolish(const SelectionContext&, PolishStyle style, const std::string& actionID,
                         bool) override {
        runs.push_back("polish " + actionID + " " + std::string(rawValue(style)));
    }
    void runPolishAutoReplace(const ActionDescriptor& descriptor, const SelectionContext&,
                              PolishStyle style) override {
        runs.push_back("replace " + descriptor.id + " " + std::string(rawValue(style)));
    }
    void runInlineAskAI(const SelectionContext&, const AskAITargetConfig& target, const std::string& actionID,
                        bool) override {
        runs.push_back("ask " + actionID + " " + target.id);
    }
    // The hooks are kept but not called here; a test calls them to play the runner's side.
    void attach(CoordinatorHooks given) override { hooks = std::move(given); }
    void cancel() override { ++cancels; }

    std::vector<std::string> runs;
    int cancels = 0;
    CoordinatorHooks hooks;
};

// Writes nowhere: it keeps the text and the selection it was meant for as a pair, in call order.
class FakeSelectionReplacer final : public SelectionReplacer {
  public:
    void replaceOriginalSelection(std::string text, SelectionContext context) override {
        replaced.emplace_back(std::move(text), std::move(context));
    }
    std::vector<std::pair<std::string, SelectionContext>> replaced;
};

// Answers with the result a test gives, at once or when the test says.
class ScriptedExecutor final : public ActionExecutor {
  public:
    explicit ScriptedExecutor(std::vector<ActionKind> kinds) : kinds_(std::move(kinds)) {}

    std::vector<ActionKind> supportedKinds() const override { return kinds_; }
    void execute(const ActionExecutionRequest& request, Completion completion) override {
        // Recorded before the completion can run, so a completion that starts another request
        // leaves the requests in the order they were made.
        requests.push_back(request);
        if (answer) {
            completion(*answer);
        } else {
            pending.push_back(std::move(completion));
        }
    }
    // Delivers the oldest waiting run's result.
    void complete(const ActionExecutionResult& result) {
        // Needs at least one waiting run. The completion leaves the list before it is called, so
        // one that starts a further run adds it behind the others still waiting.
        auto completion = std::move(pending.front());
        pending.erase(pending.begin());
        completion(result);
    }

    // While set, it answers each run at once and is not used up. While empty, runs collect in
    // pending until complete is called.
    std::optional<ActionExecutionResult> answer;
    std::vector<ActionExecutionRequest> requests;
    std::vector<Completion> pending;

  private:
    std::vector<ActionKind> kinds_;
};

}  // namespace glimmet::testing_support

namespace glimmet::testing_support {

// Answers the settings pages' tests from a script, at once, and counts the requests.
class ScriptedSettingsTests final : public SettingsTestServices {
  public:
    void translateText(const std::string& text, const TranslateConfig&, const std::optional<std::string>&,
                       std::function<void(TestOutcome<TranslationOutput>)> done) override {
        translated.push_back(text);
        if (clock) {
            // Time passes before the outcome is delivered, so a caller measuring on the same clock
            // sees translateTime as the duration. With no clock the answer takes no time.
            clock->advance(translateTime);
        }
        done(translation);
    }
    void fetchAvailableModels(const AIModelConfig& ai, const TranslateConfig&,
                              std::function<void(TestOutcome<std::vector<std::string>>)> done) override {
        modelRequests.push_back(ai);
        done(models);
    }
    void testConnection(const AIModelConfig&, const TranslateConfig&,
                        std::function<void(TestOutcome<ConnectionCheck>)> done) override {
        // Leaves no record of the call, unlike the other three.
        done(connection);
    }
    // Delivers a single final outcome: the partial handler is not called and the cancellation
    // token is not looked at.
    void polishStreaming(const std::string& text, PolishStyle, const AppConfig&, PartialHandler,
                         std::function<void(TestOutcome<PolishOutput>)> done,
                         const CancellationToken&) override {
        polished.push_back(text);
        done(polish);
    }

    VirtualScheduler* clock = nullptr;
    Scheduler::Duration translateTime{0};
    TestOutcome<TranslationOutput> translation;
    TestOutcome<std::vector<std::string>> models;
    TestOutcome<ConnectionCheck> connection;
    TestOutcome<PolishOutput> polish;
    std::vector<std::string> translated;
    std::vector<AIModelConfig> modelRequests;
    std::vector<std::string> polished;
};

}  // namespace glimmet::testing_support
