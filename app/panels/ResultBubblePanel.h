#pragma once

#include <QWidget>
#include <memory>

#include "app/models/SystemAppearanceMonitor.h"
#include "app/panels/CapsulePanelWindow.h"
#include "app/panels/ResultBubbleActions.h"
#include "app/panels/ResultBubbleCardView.h"
#include "app/panels/ResultBubblePanelController.h"
#include "app/platform/FloatingWindowSupport.h"
#include "app/platform/ScreenList.h"

class QVariantAnimation;

namespace glimmet {

// The result bubble's window on X11: frameless, kept above, on every desktop, never focused and
// shown without activating, so the program with the selection stays active; the first click on a
// button acts. See-through around the card. Frames arrive in bottom-left coordinates and are
// converted here, once.
class ResultBubblePanel final : public CapsulePanelWindow {
  public:
    ResultBubblePanel(ResultBubbleViewModel& model, BubbleSpeechController& speech,
                      ResultBubbleActions actions, Scheduler& scheduler, Pasteboard& pasteboard,
                      const UserDefaults& defaults, const ScreenList& screens,
                      FloatingWindowSupport* windowSupport);
    ~ResultBubblePanel() override;

    bool isVisible() const override;
    SelectionRect frame() const override { return frame_; }
    void setFrame(const SelectionRect& frame) override;
    double alpha() const override { return alpha_; }
    void setAlpha(double alpha) override;
    void startFadeOut(double seconds) override;
    void cancelFade() override;
    bool ignoresMouseEvents() const override { return ignoresMouse_; }
    void setIgnoresMouseEvents(bool ignores) override;
    int level() const override { return level_; }
    void setLevel(int level) override { level_ = level; }
    void orderFront() override;
    void orderOut() override;
    PanelContentSize fittingContentSize() override;

    // The controller of the program's one result bubble, on this window and the body layout.
    // Everything given must outlive it. With `appearance` the bubble follows the desktop's colour
    // scheme and motion setting.
    static std::unique_ptr<ResultBubblePanelController> makeController(
        Scheduler& scheduler, const ScreenList& screens, SpeechSynthesizer& synthesizer,
        Pasteboard& pasteboard, const UserDefaults& defaults, FloatingWindowSupport* windowSupport,
        TranslationHostPlacement translationHost = {}, const SystemAppearanceMonitor* appearance = nullptr);

    // Follows the desktop's colour scheme and reduce-motion setting from now on.
    void followAppearance(const SystemAppearanceMonitor& monitor);
    QWidget& window() { return *window_; }
    ResultBubbleCardView& card() { return *card_; }

  private:
    void applyOpacity();

    const ScreenList& screens_;
    FloatingWindowSupport* const windowSupport_;
    const std::unique_ptr<QWidget> window_;
    const std::unique_ptr<ResultBubbleCardView> card_;
    std::unique_ptr<QVariantAnimation> fade_;
    SelectionRect frame_;
    double alpha_ = 1;
    double fadeFactor_ = 1;
    bool ignoresMouse_ = false;
    bool prepared_ = false;
    int level_ = 0;
};

}  // namespace glimmet
