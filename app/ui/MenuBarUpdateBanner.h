#pragma once

#include <functional>

#include "app/models/SurfaceTexts.h"
#include "app/ui/SurfaceWidgets.h"
#include "app/update/UpdateState.h"

namespace glimmet {

// The popover's row announcing an offered update; a click anywhere on it runs `onOpenUpdate`.
// Hidden while no update is offered.
class MenuBarUpdateBanner final : public SurfaceRowButton {
  public:
    MenuBarUpdateBanner(const UpdateState& state, const SurfaceTexts& texts, const GlimmetTheme& theme,
                        std::function<void()> onOpenUpdate, QWidget* parent = nullptr);
    bool isOffered() const { return offered_; }

  private:
    bool offered_ = false;
};

}  // namespace glimmet
