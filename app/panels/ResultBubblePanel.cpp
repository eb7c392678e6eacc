/*
 * Joins the result card to a floating window and presents both to the controller as one panel.
 * Size questions go to the card and hit tests on its menus and dialogs go to the owned-window
 * tracker, with units and coordinates converted on the way. makeController() hands the controller
 * a factory that builds the panel around the controller's own model and speech controller, then
 * attaches the optional appearance, compositor and file chooser.
 */
#include "app/panels/ResultBubblePanel.h"

#include <cmath>

#include "app/panels/BubbleBodyTextLayout.h"

namespace glimmet {

ResultBubblePanel::ResultBubblePanel(ResultBubbleViewModel& model, BubbleSpeechController& speech,
                                     ResultBubbleActions actions, Scheduler& scheduler, Clipboard& pasteboard,
                                     const UserDefaults& defaults, const ScreenList& screens,
                                     FloatingWindowSupport* windowSupport)
    : FloatingPanel("GlimmetResultBubble", screens, windowSupport),
      screens_(screens),
      card_(std::make_unique<ResultBubbleCardView>(model, speech, std::move(actions), scheduler, pasteboard,
                                                   defaults, &window())),
      ownedWindows_(window(), scheduler) {
    floating().setContent(*card_, [this] { return card_->presentationProgress(); });
    floating().setBodyShape([this] { return card_->bodyShape(); });
    // Qt lightness runs from 0 to 255, so a window background of 40 gives a dark card and 240 a
    // light one. followAppearance() replaces this first choice when a scheme is given.
    card_->setDark(window().palette().color(QPalette::Window).lightness() < 128);
    card_->onPresentationProgressChanged = [this] { floating().applyOpacity(); };
    floating().applyOpacity();
}

std::unique_ptr<ResultBubblePanelController> ResultBubblePanel::makeController(
    Scheduler& scheduler, const ScreenList& screens, SpeechSynthesizer& synthesizer, Clipboard& pasteboard,
    const UserDefaults& defaults, FloatingWindowSupport* windowSupport,
    TranslationHostPlacement translationHost, const ProgramColorScheme* appearance,
    const CompositorMonitor* compositor, FileChooser* desktopFiles) {
    // The controller calls this factory inside its constructor, after building the model, speech
    // controller and card actions passed in.
    return std::make_unique<ResultBubblePanelController>(
        scheduler, screens, synthesizer,
        [&scheduler, &pasteboard, &defaults, &screens, windowSupport, appearance, compositor, desktopFiles](
            ResultBubbleViewModel& model, BubbleSpeechController& speech, ResultBubbleActions actions) {
            auto panel = std::make_unique<ResultBubblePanel>(model, speech, std::move(actions), scheduler,
                                                             pasteboard, defaults, screens, windowSupport);
            if (appearance != nullptr) {
                panel->followAppearance(*appearance);
            }
            if (compositor != nullptr) {
                panel->followCompositor(*compositor);
            }
            panel->card().setDesktopFileChooser(desktopFiles);
            return panel;
        },
        &BubbleBodyTextLayout::measure, std::move(translationHost));
}

// The card goes first: it refers to the window as its parent.
ResultBubblePanel::~ResultBubblePanel() = default;

void ResultBubblePanel::followAppearance(const ProgramColorScheme& scheme) {
    const auto apply = [this, &scheme] {
        card_->setDark(scheme.isDark());
        card_->setReduceMotion(scheme.reduceMotion());
    };
    // The window is the context object: Qt ends the connection when it is destroyed, though the
    // scheme lives on.
    QObject::connect(&scheme, &ProgramColorScheme::changed, &window(), apply);
    // The signal reports later changes only, so the current values are applied once here.
    apply();
}

bool ResultBubblePanel::ownedWindowContains(double x, double y) const {
    const SelectionRect point = flippedRect({x, y, 0, 0}, screens_.primaryScreenHeight());
    // Rounded to the nearest pixel, not cut: 99.6 becomes 100.
    return ownedWindows_.contain(
        QPoint(static_cast<int>(std::lround(point.x)), static_cast<int>(std::lround(point.y))));
}

bool ResultBubblePanel::hasOwnedWindowOpen() const {
    return ownedWindows_.anyOpen();
}

PanelContentSize ResultBubblePanel::fittingContentSize() {
    const QSize size = card_->fittingSize();
    return {static_cast<double>(size.width()), static_cast<double>(size.height())};
}

double ResultBubblePanel::reachableContentHeight() {
    return card_->reachableHeight();
}

void ResultBubblePanel::setContentHeightLimit(std::optional<double> limit) {
    // Rounded down so the card never gets more than the room offered: 310.7 becomes 310. An empty
    // limit is passed on as empty and lifts the cap.
    card_->setHeightLimit(limit ? std::optional<int>(static_cast<int>(std::floor(*limit))) : std::nullopt);
}

}  // namespace glimmet
