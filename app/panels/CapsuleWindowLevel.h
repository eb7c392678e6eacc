#pragma once

#include <optional>

namespace glimmet {

class CapsulePanelWindow;

// Window levels are kept as the window server's numbers: the capsule sits just above pop-up
// menus, or one level above a source window that itself floats higher, but always below the
// assistive-technology level. On X11 the window is simply kept above; the number is the logic's.
struct CapsuleWindowLevel {
    static constexpr int popUpMenuLevel = 101;
    static constexpr int assistiveTechHighLevel = 1500;
    static constexpr int baseLevel = popUpMenuLevel + 1;
    static constexpr int levelCap = assistiveTechHighLevel - 1;

    static constexpr int levelFor(std::optional<int> sourceWindowLayer) {
        if (!sourceWindowLayer || *sourceWindowLayer < baseLevel) {
            return baseLevel;
        }
        // Compared before adding, so a huge layer cannot overflow.
        return *sourceWindowLayer >= levelCap ? levelCap : *sourceWindowLayer + 1;
    }

    // Writes the level for a show, only when it differs.
    static void applyLevel(CapsulePanelWindow& panel, std::optional<int> sourceWindowLayer);
};

}  // namespace glimmet
