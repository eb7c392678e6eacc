#pragma once

#include "app/platform/Capability.h"

namespace glimmet {

// What the platform the program runs on can do. Asked when a page or panel is built and again
// when it is shown; the answer may change within a run only where the backend says so.
class PlatformCapabilities {
  public:
    virtual ~PlatformCapabilities() = default;
    virtual bool supports(Capability capability) const = 0;
};

}  // namespace glimmet
