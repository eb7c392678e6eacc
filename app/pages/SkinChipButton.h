#pragma once

#include <functional>

#include "app/ui/SurfaceWidgets.h"

namespace glimmet {

// A capsule chip standing for one capsule skin; a click always reports, selected or not.
class SkinChipButton final : public SurfaceRowButton {
  public:
    SkinChipButton(const QString& title, bool isSelected, std::function<void()> action,
                   QWidget* parent = nullptr);
    bool isSelected() const { return selected_; }

  private:
    bool selected_;
};

}  // namespace glimmet
