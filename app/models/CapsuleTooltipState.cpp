/*
 * Keeps the two tooltip fields exclusive: a new value in one empties the other first, and a signal
 * goes out only for a field that changed.
 */
#include "app/models/CapsuleTooltipState.h"

namespace glimmet {

void CapsuleTooltipState::setHoveredAction(const std::optional<ActionDescriptor>& action) {
    // Setting no action while none is hovered is no change, so it leaves an auxiliary text
    // standing.
    if (action != hoveredAction_ && auxiliaryTooltip_) {
        auxiliaryTooltip_.reset();
        emit auxiliaryTooltipChanged();
    }
    if (action != hoveredAction_) {
        hoveredAction_ = action;
        emit hoveredActionChanged();
    }
}

void CapsuleTooltipState::setAuxiliaryTooltip(const std::optional<std::string>& text) {
    if (text && hoveredAction_) {
        hoveredAction_.reset();
        emit hoveredActionChanged();
    }
    if (text != auxiliaryTooltip_) {
        auxiliaryTooltip_ = text;
        emit auxiliaryTooltipChanged();
    }
}

void CapsuleTooltipState::clear() {
    if (hoveredAction_) {
        hoveredAction_.reset();
        emit hoveredActionChanged();
    }
    if (auxiliaryTooltip_) {
        auxiliaryTooltip_.reset();
        emit auxiliaryTooltipChanged();
    }
}

}  // namespace glimmet
