/*
 * Builds the fields' style sheet from the theme; focus changes the border's colour but not its
 * width, so the text does not shift.
 */
#include "app/pages/RulesFieldStyleSheet.h"

#include <QColor>

#include "app/ui/GlimmetTheme.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {

QString rulesFieldStyleSheet(const GlimmetTheme& theme) {
    const QColor idle = theme.isDark() ? colorWithAlpha(QColor(200, 232, 236), 0.14) : QColor(213, 228, 225);
    // HexArgb writes the alpha too, which the translucent dark border would otherwise lose.
    return QStringLiteral(
               "QLineEdit { padding: 7px 10px; border-radius: 8px; background: %1; "
               "color: %2; border: 1px solid %3; }"
               "QLineEdit:focus { border: 1px solid %4; }")
        .arg(theme.surfaceSubtle().name(QColor::HexArgb), theme.ink().name(QColor::HexArgb),
             idle.name(QColor::HexArgb), theme.tealBright().name(QColor::HexArgb));
}

}  // namespace glimmet
