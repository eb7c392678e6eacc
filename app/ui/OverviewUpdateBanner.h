#pragma once

#include "app/models/ControlSurface.h"
#include "app/models/SurfaceTexts.h"
#include "app/ui/GlimmetTheme.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {

class GlimmetButton;

// The overview page's card announcing an offered update with its progress and the next step.
// Hidden while no update is offered.
class OverviewUpdateBanner final : public QWidget {
  public:
    OverviewUpdateBanner(ControlSurface& surface, const SurfaceTexts& texts, const GlimmetTheme& theme,
                         QWidget* parent = nullptr);
    bool isOffered() const { return offered_; }
    GlimmetButton* button() const { return button_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QHBoxLayout layout_;
    bool offered_ = false;
    GlimmetButton* button_ = nullptr;
};

}  // namespace glimmet
