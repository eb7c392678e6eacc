#pragma once

#include "app/platform/HapticPerformer.h"

namespace glimmet {

// X11 desktops have no trackpad tap to play.
class NoHapticPerformer final : public HapticPerformer {
  public:
    void performGeneric() override {}
};

}  // namespace glimmet
