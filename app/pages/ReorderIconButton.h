#pragma once

#include <functional>
#include <string_view>

#include "app/ui/SurfaceWidgets.h"

namespace glimmet {

// The small square up or down arrow of an action row.
class ReorderIconButton final : public SurfaceRowButton {
  public:
    ReorderIconButton(std::string_view symbol, const QString& helpText, bool isDisabled,
                      std::function<void()> action, QWidget* parent = nullptr);
};

}  // namespace glimmet
