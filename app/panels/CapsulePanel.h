#pragma once

#include <QWidget>
#include <memory>

#include "app/models/ActionCapsuleViewModel.h"
#include "app/models/ProgramColorScheme.h"
#include "app/panels/ActionCapsuleView.h"
#include "app/panels/FloatingPanel.h"
#include "app/panels/NextFrameNotifier.h"
#include "app/platform/FloatingWindowSupport.h"
#include "app/platform/ScreenList.h"

namespace glimmet {

// The capsule's window on X11: a frameless tool window kept above the others that never takes
// the focus, shows without activating, is see-through around the capsule and sits on every
// desktop. Built once; shows and hides are cheap.
class CapsulePanel final : public FloatingPanel {
  public:
    CapsulePanel(ActionCapsuleViewModel& model, Scheduler& scheduler, const ScreenList& screens,
                 FloatingWindowSupport* windowSupport, CapsuleViewCallbacks callbacks);
    ~CapsulePanel() override;

    PanelContentSize fittingContentSize() override;
    // The content catches up with the model first (the arrow the placement chose comes after the
    // measuring): the window's shape and the picture its map shows are the capsule's of now.
    void orderFront() override;
    void drawUnseen() override;
    void whenNextFrameDrawn(std::function<void()> handler) override {
        frameNotifier_.arm(std::move(handler));
    }
    void whenNextMapped(std::function<void()> handler) override {
        frameNotifier_.armExposed(std::move(handler));
    }

    void setDarkAppearance(bool dark) { view_->setDarkAppearance(dark); }
    // Follows the desktop's colour scheme from now on (the automatic skins re-resolve at once).
    // The program's scheme, as the palette, the bubbles and the pages take it: an automatic skin
    // never opens light beside a dark bubble.
    void followAppearance(const ProgramColorScheme& scheme);
    ActionCapsuleView& view() { return *view_; }
    CapsuleInteraction& interaction() { return interaction_; }

  protected:
    void compositingChanged(bool compositing) override { view_->setCompositing(compositing); }

  private:
    CapsuleInteraction interaction_;
    const std::unique_ptr<ActionCapsuleView> view_;
    NextFrameNotifier frameNotifier_;
};

}  // namespace glimmet
