#pragma once

#include <QWidget>
#include <memory>

#include "app/models/ProgramColorScheme.h"
#include "app/panels/FloatingPanel.h"
#include "app/panels/PanelOwnedWindows.h"
#include "app/panels/ResultBubbleActions.h"
#include "app/panels/ResultBubbleCardView.h"
#include "app/panels/ResultBubblePanelController.h"
#include "app/platform/FileChooser.h"
#include "app/platform/FloatingWindowSupport.h"
#include "app/platform/ScreenList.h"

namespace glimmet {

// The result bubble's window on X11: frameless, kept above, on every desktop, never focused and
// shown without activating, so the program with the selection stays active; the first click on a
// button acts. See-through around the card. Frames arrive in bottom-left coordinates and are
// converted here, once.
class ResultBubblePanel final : public FloatingPanel {
  public:
    ResultBubblePanel(ResultBubbleViewModel& model, BubbleSpeechController& speech,
                      ResultBubbleActions actions, Scheduler& scheduler, Clipboard& pasteboard,
                      const UserDefaults& defaults, const ScreenList& screens,
                      FloatingWindowSupport* windowSupport);
    ~ResultBubblePanel() override;

    PanelContentSize fittingContentSize() override;
    double reachableContentHeight() override;
    void setContentHeightLimit(std::optional<double> limit) override;
    bool ownedWindowContains(double x, double y) const override;
    bool hasOwnedWindowOpen() const override;

    // The controller of the program's one result bubble, on this window and the body layout.
    // Everything given must outlive it. With `appearance` the bubble follows the program's colour
    // scheme and the desktop's motion setting, with `compositor` the screen's compositor; with
    // `desktopFiles` its save dialog is the desktop's.
    static std::unique_ptr<ResultBubblePanelController> makeController(
        Scheduler& scheduler, const ScreenList& screens, SpeechSynthesizer& synthesizer,
        Clipboard& pasteboard, const UserDefaults& defaults, FloatingWindowSupport* windowSupport,
        TranslationHostPlacement translationHost = {}, const ProgramColorScheme* appearance = nullptr,
        const CompositorMonitor* compositor = nullptr, FileChooser* desktopFiles = nullptr);

    // Follows the program's colour scheme and the desktop's reduce-motion setting from now on.
    void followAppearance(const ProgramColorScheme& scheme);
    ResultBubbleCardView& card() { return *card_; }

  protected:
    void compositingChanged(bool compositing) override { card_->setCompositing(compositing); }

  private:
    const ScreenList& screens_;
    const std::unique_ptr<ResultBubbleCardView> card_;
    // The card's menus and dialogs (the language and style menu, the text's menu, "Save PNG…").
    PanelOwnedWindows ownedWindows_;
};

}  // namespace glimmet
