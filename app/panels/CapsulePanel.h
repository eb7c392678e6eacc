#pragma once

#include <QWidget>
#include <memory>

#include "app/models/ActionCapsuleViewModel.h"
#include "app/models/SystemAppearanceMonitor.h"
#include "app/panels/ActionCapsuleView.h"
#include "app/panels/CapsulePanelWindow.h"
#include "app/panels/FloatingPanelWindow.h"
#include "app/panels/NextFrameNotifier.h"
#include "app/platform/FloatingWindowSupport.h"
#include "app/platform/ScreenList.h"

namespace glimmet {

// The capsule's window on X11: a frameless tool window kept above the others that never takes
// the focus, shows without activating, is see-through around the capsule and sits on every
// desktop. Built once; shows and hides are cheap.
class CapsulePanel final : public CapsulePanelWindow {
  public:
    CapsulePanel(ActionCapsuleViewModel& model, Scheduler& scheduler, const ScreenList& screens,
                 FloatingWindowSupport* windowSupport, CapsuleViewCallbacks callbacks);
    ~CapsulePanel() override;

    bool isVisible() const override { return floating_.isVisible(); }
    SelectionRect frame() const override { return floating_.frame(); }
    void setFrame(const SelectionRect& frame) override { floating_.setFrame(frame); }
    double alpha() const override { return floating_.alpha(); }
    void setAlpha(double alpha) override { floating_.setAlpha(alpha); }
    void startFadeOut(double seconds) override { floating_.startFadeOut(seconds); }
    void cancelFade() override { floating_.cancelFade(); }
    bool ignoresMouseEvents() const override { return floating_.ignoresMouseEvents(); }
    void setIgnoresMouseEvents(bool ignores) override { floating_.setIgnoresMouseEvents(ignores); }
    int level() const override { return floating_.level(); }
    void setLevel(int level) override { floating_.setLevel(level); }
    void orderFront() override { floating_.orderFront(); }
    void orderOut() override { floating_.orderOut(); }
    PanelContentSize fittingContentSize() override;
    void drawUnseen() override;
    void whenNextFrameDrawn(std::function<void()> handler) override {
        frameNotifier_.arm(std::move(handler));
    }

    void setDarkAppearance(bool dark) { view_->setDarkAppearance(dark); }
    // Follows the desktop's colour scheme from now on (the automatic skins re-resolve at once).
    void followAppearance(const SystemAppearanceMonitor& monitor);
    QWidget& window() { return *window_; }
    ActionCapsuleView& view() { return *view_; }
    CapsuleInteraction& interaction() { return interaction_; }

  private:
    CapsuleInteraction interaction_;
    const std::unique_ptr<QWidget> window_;
    const std::unique_ptr<ActionCapsuleView> view_;
    FloatingPanelWindow floating_;
    NextFrameNotifier frameNotifier_;
};

}  // namespace glimmet
