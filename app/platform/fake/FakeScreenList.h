#pragma once

#include "app/platform/ScreenList.h"

namespace glimmet {

// Displays a test sets up; the first is the main one unless the test says otherwise.
class FakeScreenList final : public ScreenList {
  public:
    std::vector<ScreenGeometry> screens() const override { return screenList; }
    std::optional<std::size_t> mainScreenIndex() const override {
        if (mainIndex) {
            return mainIndex;
        }
        return screenList.empty() ? std::nullopt : std::optional<std::size_t>(0);
    }
    double primaryScreenHeight() const override {
        return screenList.empty() ? 900 : screenList.front().frame.height;
    }

    std::vector<ScreenGeometry> screenList;
    std::optional<std::size_t> mainIndex;
};

}  // namespace glimmet
