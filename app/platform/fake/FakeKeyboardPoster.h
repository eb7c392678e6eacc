/*
 * Records keystrokes instead of sending them. Both public posting methods end in one private
 * helper and differ only in the mark they pass to it, and a refused post leaves no record and runs
 * no callback.
 */
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "app/platform/KeyboardPoster.h"

namespace glimmet {

class FakeKeyboardPoster final : public KeyboardPoster {
  public:
    bool postKeystroke(std::uint32_t keyCode, std::uint32_t modifiers) override {
        return post(keyCode, modifiers, true);
    }
    bool postUnmarkedKeystroke(std::uint32_t keyCode, std::uint32_t modifiers) override {
        return post(keyCode, modifiers, false);
    }
    bool modifiersHeld() override {
        ++modifierChecks;
        return heldModifiers;
    }

    bool canPost = true;
    bool heldModifiers = false;
    int modifierChecks = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> posted;
    // Whether each posted key carried the program's mark, in the order of `posted`.
    std::vector<bool> marks;
    // The focused application's answer to a keystroke.
    std::function<void(std::uint32_t, std::uint32_t)> onPost;

  private:
    bool post(std::uint32_t keyCode, std::uint32_t modifiers, bool marked) {
        if (!canPost) {
            return false;
        }
        // Both lists grow before the callback runs, so entry i of one belongs to entry i of the
        // other even when `onPost` reads them or posts another key.
        posted.emplace_back(keyCode, modifiers);
        marks.push_back(marked);
        if (onPost) {
            onPost(keyCode, modifiers);
        }
        return true;
    }
};

}  // namespace glimmet
