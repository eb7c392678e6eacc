/*
 * Derives the panel's level from the source window's layer through levelFor, and leaves an equal
 * level untouched.
 */
#include "app/panels/BubbleWindowLevel.h"

#include "app/panels/CapsulePanelWindow.h"

namespace glimmet {

void BubbleWindowLevel::applyLevel(CapsulePanelWindow& panel, std::optional<int> sourceWindowLayer) {
    const int level = levelFor(sourceWindowLayer);
    if (panel.level() != level) {
        panel.setLevel(level);
    }
}

}  // namespace glimmet
