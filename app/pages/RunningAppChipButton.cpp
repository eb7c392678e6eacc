/*
 * Builds one clickable capsule for a running application: an icon or placeholder symbol, the name
 * and a plus in a single row. Hovering recolours it in two places: the look function handed to the
 * base button supplies fill and border, while the callback installed by the constructor repaints
 * the name and plus.
 */
#include "app/pages/RunningAppChipButton.h"

#include <QLabel>

#include "app/pages/SettingsPage.h"
#include "app/ui/ApplicationIconPixmap.h"

namespace glimmet {
namespace {

// At rest a dark theme gets a pale border at 14% opacity and a light one an opaque border; on
// hover both use a 60% border.
SurfaceRowButton::Look chipLook(const GlimmetTheme& theme, bool hovered) {
    if (hovered) {
        QColor border = theme.tealBright();
        border.setAlphaF(0.6F);
        return {theme.tint(), border};
    }
    QColor border = theme.isDark() ? QColor(200, 232, 236) : QColor(213, 228, 225);
    if (theme.isDark()) {
        border.setAlphaF(0.14F);
    }
    return {theme.isDark() ? QColor(21, 34, 41) : QColor(Qt::white), border};
}

}  // namespace

RunningAppChipButton::RunningAppChipButton(const RunningAppItem& app, const GlimmetTheme& theme,
                                           std::function<void()> action, QWidget* parent)
    : SurfaceRowButton(
          12.5, [theme](bool hovered) { return chipLook(theme, hovered); }, std::move(action), parent) {
    setObjectName(QStringLiteral("rules.chip"));
    setToolTip(QString::fromStdString(app.bundleID));
    setAccessibleName(QString::fromStdString(app.displayName));
    layout().setContentsMargins(9, 5, 9, 5);
    layout().setSpacing(6);
    // A missing icon and one that converts to a null pixmap both end at the placeholder symbol.
    const QPixmap pixmap = app.icon ? applicationIconPixmap(*app.icon) : QPixmap();
    if (!pixmap.isNull()) {
        auto* icon = addTo<QLabel>(layout());
        icon->setObjectName(QStringLiteral("rules.chip.icon"));
        icon->setFixedSize(15, 15);
        const qreal ratio = devicePixelRatioF();
        // Scaled in device pixels: at a ratio of 2 the icon is fitted into 30x30, and tagging it
        // with the ratio keeps it at 15x15 on screen.
        QPixmap scaled = pixmap.scaled(QSize(15, 15) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        icon->setPixmap(scaled);
    } else {
        addTo<SurfaceSymbol>(layout(), "app", 11, SymbolWeight::regular, theme.muted(), 15)
            ->setObjectName(QStringLiteral("rules.chip.placeholder"));
    }
    auto* name = addTo<SurfaceLabel>(layout(), QString::fromStdString(app.displayName), 11.5, QFont::Medium,
                                     settingsHeadingColor(theme));
    name->setObjectName(QStringLiteral("rules.chip.name"));
    keepLineHeight(*name);
    auto* plus = addTo<SurfaceSymbol>(layout(), "plus", 9.5, SymbolWeight::bold, theme.subtle());
    // The theme is captured by copy, since the callback outlives the constructor's reference.
    onHoverChanged = [name, plus, theme](bool hovered) {
        name->setColor(hovered ? theme.tealInk() : settingsHeadingColor(theme));
        plus->setPixmap(SymbolIcons::pixmap("plus", SymbolWeight::bold, 9.5,
                                            hovered ? theme.teal() : theme.subtle(),
                                            plus->devicePixelRatioF()));
    };
}

}  // namespace glimmet
