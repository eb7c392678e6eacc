#pragma once

#include <functional>

#include "core/text/SelectionRect.h"

namespace glimmet {

// What the coordinator asks of the command palette's window. Frames use the bottom-left origin.
class CommandPalettePresenter {
  public:
    virtual ~CommandPalettePresenter() = default;

    // The window is visible and not dismissing.
    virtual bool isShowing() const = 0;
    virtual SelectionRect frame() const = 0;
    virtual void dismiss(bool restorePreviousApp) = 0;
    // Told after every show and at the start of every dismissal.
    virtual void setVisibilityHandler(std::function<void(bool)> handler) = 0;
};

}  // namespace glimmet
