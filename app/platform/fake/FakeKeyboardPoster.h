#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "app/platform/KeyboardPoster.h"

namespace glimmet {

class FakeKeyboardPoster final : public KeyboardPoster {
  public:
    bool postKeystroke(std::uint32_t keyCode, std::uint32_t modifiers) override {
        if (!canPost) {
            return false;
        }
        posted.emplace_back(keyCode, modifiers);
        if (onPost) {
            onPost(keyCode, modifiers);
        }
        return true;
    }
    bool modifiersHeld() override {
        ++modifierChecks;
        return heldModifiers;
    }

    bool canPost = true;
    bool heldModifiers = false;
    int modifierChecks = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> posted;
    // The focused application's answer to a keystroke.
    std::function<void(std::uint32_t, std::uint32_t)> onPost;
};

}  // namespace glimmet
