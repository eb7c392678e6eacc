/*
 * Supplies the colours and style sheets that the card's parts share, derived from the theme on
 * each call. Nothing is cached, so callers must ask again and reapply them when the theme changes.
 */
#include "app/pages/AskAITargetsStyle.h"

#include <QBoxLayout>
#include <QWidget>

#include "app/ui/GlimmetTheme.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {

QString askText(const std::string& text) {
    return QString::fromStdString(text);
}

// The success and failure colours are not set here and keep their defaults in both schemes. An
// alpha of 26 out of 255 makes the separator about 10 percent opaque.
AskColors askColors(const GlimmetTheme& theme) {
    const bool dark = theme.isDark();
    return AskColors{
        .heading = dark ? QColor(255, 255, 255) : QColor(18, 55, 71),
        .separator = dark ? QColor(200, 232, 236, 26) : QColor(18, 55, 71, 26),
        .fieldFill = dark ? QColor(21, 34, 41) : QColor(255, 255, 255),
        .idleBorder = dark ? QColor(200, 232, 236, 36) : QColor(213, 228, 225),
    };
}

QWidget* addAskSeparator(QBoxLayout& layout) {
    auto* line = addTo<QWidget>(layout);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    return line;
}

void paintAskSeparator(QWidget& line, const AskColors& colors) {
    line.setStyleSheet(QStringLiteral("background: %1;").arg(styleSheetColor(colors.separator)));
}

QString askFieldStyleSheet(const GlimmetTheme& theme, const AskColors& colors, const char* type,
                           double vertical) {
    return QStringLiteral(
               "%1 { color: %2; background: %3; border: 1px solid %4; border-radius: 8px;"
               " padding: %5px 10px; } %1:focus { border: 1.3px solid %6; }")
        .arg(QLatin1String(type), styleSheetColor(theme.ink()), styleSheetColor(colors.fieldFill),
             styleSheetColor(colors.idleBorder))
        .arg(vertical)
        .arg(styleSheetColor(theme.tealBright()));
}

}  // namespace glimmet
