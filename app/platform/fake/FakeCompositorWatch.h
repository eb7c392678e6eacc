#pragma once

#include <utility>

#include "app/platform/CompositorWatch.h"

namespace glimmet {

// A screen whose compositor the test starts and stops; each real change notifies.
class FakeCompositorWatch final : public CompositorWatch {
  public:
    explicit FakeCompositorWatch(bool compositing = true) : compositing_(compositing) {}

    bool isCompositing() const override { return compositing_; }
    void setOnChange(std::function<void()> onChange) override { onChange_ = std::move(onChange); }

    void setCompositing(bool compositing) {
        if (std::exchange(compositing_, compositing) != compositing && onChange_) {
            onChange_();
        }
    }

  private:
    bool compositing_;
    std::function<void()> onChange_;
};

}  // namespace glimmet
