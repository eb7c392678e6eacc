#pragma once

#include <functional>

#include "app/platform/Capability.h"

namespace glimmet {

// What the platform the program runs on can do. Asked when a plan, a page or a panel is built;
// the answer may change within a run only where the backend says so, and then the observer hears.
class PlatformCapabilities {
  public:
    virtual ~PlatformCapabilities() = default;
    virtual bool supports(Capability capability) const = 0;
    // Some answers are learnt from the session after start (a service that answers on the bus);
    // `observer` hears on the main thread when one of them changed.
    virtual void setChangeObserver(std::function<void()> observer) { static_cast<void>(observer); }
};

}  // namespace glimmet
