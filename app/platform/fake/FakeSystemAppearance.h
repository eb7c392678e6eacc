/*
 * Holds the two settings in memory and calls a single observer, inside the setter, when one of
 * them takes a different value. Values given to the constructor notify nobody.
 */
#pragma once

#include <utility>

#include "app/platform/SystemAppearance.h"

namespace glimmet {

// A desktop whose colour scheme and motion setting the test sets; each real change notifies.
class FakeSystemAppearance final : public SystemAppearance {
  public:
    explicit FakeSystemAppearance(SystemColorScheme scheme = SystemColorScheme::light,
                                  bool reduceMotion = false)
        : scheme_(scheme), reduceMotion_(reduceMotion) {}

    SystemColorScheme colorScheme() const override { return scheme_; }
    bool reduceMotion() const override { return reduceMotion_; }
    void setOnChange(std::function<void()> onChange) override { onChange_ = std::move(onChange); }

    void setColorScheme(SystemColorScheme scheme) {
        // The exchange stores the new scheme and returns the old one, so the observer already
        // reads the new value. Going from light to light compares equal and stays silent.
        if (std::exchange(scheme_, scheme) != scheme) {
            notify();
        }
    }
    void setReduceMotion(bool on) {
        if (std::exchange(reduceMotion_, on) != on) {
            notify();
        }
    }

  private:
    void notify() {
        if (onChange_) {
            onChange_();
        }
    }

    SystemColorScheme scheme_;
    bool reduceMotion_;
    std::function<void()> onChange_;
};

}  // namespace glimmet
