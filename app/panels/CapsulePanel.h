#pragma once

#include <QWidget>
#include <memory>

#include "app/models/ActionCapsuleViewModel.h"
#include "app/models/SystemAppearanceMonitor.h"
#include "app/panels/ActionCapsuleView.h"
#include "app/panels/CapsulePanelWindow.h"
#include "app/platform/FloatingWindowSupport.h"
#include "app/platform/ScreenList.h"

class QVariantAnimation;

namespace glimmet {

// The capsule's window on X11: a frameless tool window kept above the others that never takes
// the focus, shows without activating, is see-through around the capsule and sits on every
// desktop. Built once; shows and hides are cheap.
class CapsulePanel final : public CapsulePanelWindow {
  public:
    CapsulePanel(ActionCapsuleViewModel& model, Scheduler& scheduler, const ScreenList& screens,
                 FloatingWindowSupport* windowSupport, CapsuleViewCallbacks callbacks);
    ~CapsulePanel() override;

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

    void setDarkAppearance(bool dark) { view_->setDarkAppearance(dark); }
    // Follows the desktop's colour scheme from now on (the automatic skins re-resolve at once).
    void followAppearance(const SystemAppearanceMonitor& monitor);
    QWidget& window() { return *window_; }
    ActionCapsuleView& view() { return *view_; }
    CapsuleInteraction& interaction() { return interaction_; }

  private:
    void applyOpacity();

    const ScreenList& screens_;
    FloatingWindowSupport* const windowSupport_;
    CapsuleInteraction interaction_;
    const std::unique_ptr<QWidget> window_;
    const std::unique_ptr<ActionCapsuleView> view_;
    std::unique_ptr<QVariantAnimation> fade_;
    SelectionRect frame_;
    double alpha_ = 1;
    double fadeFactor_ = 1;
    bool ignoresMouse_ = false;
    bool prepared_ = false;
    int level_ = 0;
};

}  // namespace glimmet
