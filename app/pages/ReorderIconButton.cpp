/*
 * A fixed 22 by 22 icon button that recolours both its plate and its symbol on hover. The plate's
 * colours come from the function given to the base class and the symbol's from onHoverChanged;
 * both look the theme up when they run.
 */
#include "app/pages/ReorderIconButton.h"

#include "app/ui/GlimmetAppearance.h"

namespace glimmet {

ReorderIconButton::ReorderIconButton(std::string_view symbol, const QString& helpText, bool isDisabled,
                                     std::function<void()> action, QWidget* parent)
    : SurfaceRowButton(
          6,
          [this](bool hovered) {
              const GlimmetTheme theme = glimmetTheme(*this);
              if (hovered && isEnabled()) {
                  QColor border = theme.tealBright();
                  border.setAlphaF(0.35);
                  return Look{theme.tint(), border};
              }
              return Look{theme.surfaceSubtle(), theme.lineSoft()};
          },
          std::move(action), parent) {
    setToolTip(helpText);
    setAccessibleName(helpText);
    setEnabled(!isDisabled);
    setFixedSize(22, 22);
    // Captures isDisabled by value, so the idle colour follows the constructor's argument and not
    // a later setEnabled.
    const auto idleColor = [isDisabled](const GlimmetTheme& theme) {
        QColor idle = isDisabled ? theme.subtle() : theme.muted();
        if (isDisabled) {
            idle.setAlphaF(0.4);
        }
        return idle;
    };
    layout().setContentsMargins(0, 0, 0, 0);
    auto* icon =
        addTo<SurfaceSymbol>(layout(), symbol, 10, SymbolWeight::bold, idleColor(glimmetTheme(*this)), 22);
    layout().setAlignment(icon, Qt::AlignCenter);
    // The closure runs after the constructor has returned, when the text behind the string view
    // may be gone, so it keeps its own copy of the symbol name.
    onHoverChanged = [this, icon, symbol = std::string(symbol), idleColor](bool hovered) {
        const GlimmetTheme current = glimmetTheme(*this);
        icon->setPixmap(SymbolIcons::pixmap(symbol, SymbolWeight::bold, 10,
                                            hovered && isEnabled() ? current.tealInk() : idleColor(current),
                                            devicePixelRatioF()));
    };
}

}  // namespace glimmet
