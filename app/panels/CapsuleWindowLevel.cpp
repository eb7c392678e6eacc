/*
 * Gives a panel the level that levelFor works out, leaving it untouched when that already matches.
 */
#include "app/panels/CapsuleWindowLevel.h"

#include "app/panels/CapsulePanelWindow.h"

namespace glimmet {

void CapsuleWindowLevel::applyLevel(CapsulePanelWindow& panel, std::optional<int> sourceWindowLayer) {
    const int level = levelFor(sourceWindowLayer);
    if (panel.level() != level) {
        panel.setLevel(level);
    }
}

}  // namespace glimmet
