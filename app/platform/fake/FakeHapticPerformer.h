#pragma once

#include "app/platform/HapticPerformer.h"

namespace glimmet {

// Counts the taps.
class FakeHapticPerformer final : public HapticPerformer {
  public:
    void performGeneric() override { ++count; }
    int count = 0;
};

}  // namespace glimmet
