#pragma once

#include <functional>
#include <utility>

#include "app/platform/InputEventTap.h"

namespace glimmet {

// Passes another tap's events on and reports the first mouse button or key once: the moment a
// person starts using the desktop, when work put off since the start may be done.
class FirstInputTap final : public InputEventTap {
  public:
    explicit FirstInputTap(InputEventTap& tap) : tap_(tap) {}

    // Called once, on the thread the events come on, before the event itself is passed on.
    void setOnFirstInput(std::function<void()> handler) { onFirstInput_ = std::move(handler); }

    bool startMain(Handler handler) override;
    bool startScroll(Handler handler) override { return tap_.startScroll(std::move(handler)); }
    void setScrollEnabled(bool enabled) override { tap_.setScrollEnabled(enabled); }
    void stop() override { tap_.stop(); }

  private:
    InputEventTap& tap_;
    std::function<void()> onFirstInput_;
};

}  // namespace glimmet
