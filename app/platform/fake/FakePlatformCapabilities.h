#pragma once

#include <set>

#include "app/platform/PlatformCapabilities.h"

namespace glimmet {

// Supports everything except what a test takes away.
class FakePlatformCapabilities final : public PlatformCapabilities {
  public:
    bool supports(Capability capability) const override { return !missing.contains(capability); }

    std::set<Capability> missing;
};

}  // namespace glimmet
