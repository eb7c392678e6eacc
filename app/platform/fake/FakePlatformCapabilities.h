#pragma once

#include <set>

#include "app/platform/PlatformCapabilities.h"

namespace glimmet {

// Supports everything except what a test takes away.
class FakePlatformCapabilities final : public PlatformCapabilities {
  public:
    bool supports(Capability capability) const override {
        ++asks;
        return !missing.contains(capability);
    }
    void setChangeObserver(std::function<void()> newObserver) override { observer = std::move(newObserver); }
    // Takes `capability` away or gives it back and tells the observer.
    void setSupported(Capability capability, bool supported) {
        if (supported) {
            missing.erase(capability);
        } else {
            missing.insert(capability);
        }
        if (observer) {
            observer();
        }
    }

    std::set<Capability> missing;
    std::function<void()> observer;
    mutable int asks = 0;
};

}  // namespace glimmet
