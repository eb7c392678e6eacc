/*
 * Paints a small square button by hand and runs the caller's function when it is clicked. The
 * enter and leave handlers keep one hover flag and ask for a repaint, and the paint handler reads
 * that flag to choose between the danger colours and the plain surface ones.
 */
#include "app/pages/DeleteIconButton.h"

#include <QPainter>

#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetPainting.h"
#include "app/ui/SymbolIcons.h"

namespace glimmet {

DeleteIconButton::DeleteIconButton(const QString& helpText, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent) {
    setToolTip(helpText);
    setAccessibleName(helpText);
    setFixedSize(24, 24);
    setCursor(Qt::PointingHandCursor);
    // The action moves into the connection and lives as long as the button. An empty function
    // makes a click do nothing.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
}

void DeleteIconButton::paintEvent(QPaintEvent*) {
    const GlimmetTheme theme = glimmetTheme(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = roundedPath(QRectF(rect()), 6);
    QColor fill = theme.danger();
    fill.setAlphaF(0.12);
    QColor border = theme.danger();
    border.setAlphaF(0.35);
    painter.fillPath(shape, hovered_ ? fill : theme.surface());
    strokeInside(painter, shape, hovered_ ? border : theme.lineSoft(), 1);
    const QPixmap icon = SymbolIcons::pixmap("trash", SymbolWeight::semibold, 11,
                                             hovered_ ? theme.danger() : theme.muted(), devicePixelRatioF());
    const QSizeF size = icon.deviceIndependentSize();
    // Centres by the logical size, because the pixmap holds more device pixels on a dense screen:
    // an icon 12 wide starts at (24 - 12) / 2 = 6.
    painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), icon);
}

void DeleteIconButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hovered_ = true;
    update();
}

void DeleteIconButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovered_ = false;
    update();
}

}  // namespace glimmet
