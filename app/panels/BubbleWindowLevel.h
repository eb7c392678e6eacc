#pragma once

#include <optional>

#include "app/panels/CapsuleWindowLevel.h"

namespace glimmet {

class CapsulePanelWindow;

// The result bubble sits two levels above pop-up menus, or two above a source window that floats
// higher, never above the assistive-technology level. X11 only knows "above"; the number is the
// logic's, as for the capsule.
struct BubbleWindowLevel {
    static constexpr int baseLevel = CapsuleWindowLevel::popUpMenuLevel + 2;
    static constexpr int ceiling = CapsuleWindowLevel::assistiveTechHighLevel;

    static constexpr int levelFor(std::optional<int> sourceWindowLayer) {
        if (!sourceWindowLayer) {
            return baseLevel;
        }
        // Compared before adding, so a huge layer cannot overflow.
        if (*sourceWindowLayer >= ceiling - 2) {
            return ceiling;
        }
        const int wanted = *sourceWindowLayer + 2;
        return baseLevel >= wanted ? baseLevel : wanted;
    }

    // Writes the level only when it differs.
    static void applyLevel(CapsulePanelWindow& panel, std::optional<int> sourceWindowLayer);
};

}  // namespace glimmet
