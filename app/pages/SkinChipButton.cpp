/*
 * Draws a chip whose colours depend on whether it is selected and whether it is hovered. The base
 * class asks a callback for fill and outline, while the hover handler recolours the label and dot.
 * Selection is fixed at construction, so moving it to another chip takes new chips.
 */
#include "app/pages/SkinChipButton.h"

#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetStatusDot.h"

namespace glimmet {

SkinChipButton::SkinChipButton(const QString& title, bool isSelected, std::function<void()> action,
                               QWidget* parent)
    : SurfaceRowButton(
          13,
          [this](bool hovered) {
              // Looked up on each call instead of captured, so the colours follow a changed theme.
              const GlimmetTheme theme = glimmetTheme(*this);
              if (selected_) {
                  return Look{theme.tint(), theme.tealBright()};
              }
              return Look{theme.surfaceSubtle(), hovered ? theme.line() : theme.lineSoft()};
          },
          std::move(action), parent),
      selected_(isSelected) {
    setAccessibleName(title);
    const GlimmetTheme theme = glimmetTheme(*this);
    layout().setContentsMargins(10, 5, 10, 5);
    layout().setSpacing(5);
    // Stays null on an unselected chip, which is why the hover handler tests it.
    GlimmetStatusDot* dot = selected_ ? addTo<GlimmetStatusDot>(layout(), theme.tealBright(), 5) : nullptr;
    auto* label = addTo<SurfaceLabel>(layout(), title, 11, selected_ ? QFont::DemiBold : QFont::Medium,
                                      selected_ ? theme.tealInk() : theme.muted());
    onHoverChanged = [this, label, dot](bool hovered) {
        const GlimmetTheme current = glimmetTheme(*this);
        // Selection wins over hover: a selected chip keeps its ink under the pointer.
        label->setColor(selected_ ? current.tealInk() : hovered ? current.inkStrong() : current.muted());
        if (dot != nullptr) {
            dot->setColor(current.tealBright());
        }
    };
}

}  // namespace glimmet
