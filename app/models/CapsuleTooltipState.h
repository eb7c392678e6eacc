#pragma once

#include <QObject>
#include <optional>
#include <string>

#include "core/actions/ActionDescriptor.h"

namespace glimmet {

// What the capsule's tooltip slot shows: the hovered action's hint or a free text (the overflow
// button's). Kept apart from the capsule's model so that hovering repaints only the slot.
class CapsuleTooltipState final : public QObject {
    Q_OBJECT

  public:
    CapsuleTooltipState() = default;

    const std::optional<ActionDescriptor>& hoveredAction() const { return hoveredAction_; }
    const std::optional<std::string>& auxiliaryTooltip() const { return auxiliaryTooltip_; }

    // Each setter clears the other field when it brings something new.
    void setHoveredAction(const std::optional<ActionDescriptor>& action);
    void setAuxiliaryTooltip(const std::optional<std::string>& text);
    void clear();

  signals:
    void hoveredActionChanged();
    void auxiliaryTooltipChanged();

  private:
    std::optional<ActionDescriptor> hoveredAction_;
    std::optional<std::string> auxiliaryTooltip_;
};

}  // namespace glimmet
