#include "app/ui/GlimmetButton.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetPainting.h"

namespace glimmet {
namespace {

constexpr double buttonPressedFillOpacity = 0.84;
constexpr double destructiveBorderOpacity = 0.32;

QSizeF buttonPadding(bool compact) {
    return compact ? QSizeF(12, 5) : QSizeF(16, 7);
}

}  // namespace

GlimmetButton::GlimmetButton(const QString& title, GlimmetButtonStyle style, bool compact, QWidget* parent)
    : QAbstractButton(parent), style_(style), compact_(compact) {
    setText(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Only the keyboard focuses it, so a ring shows whenever it has the focus.
    setFocusPolicy(Qt::TabFocus);
}

void GlimmetButton::setDestructive(bool destructive) {
    if (destructive_ != destructive) {
        destructive_ = destructive;
        update();
    }
}

QFont GlimmetButton::labelFont() const {
    return glimmetSystemFont(compact_ ? 11.5 : 12.5,
                             style_ == GlimmetButtonStyle::primary ? QFont::DemiBold : QFont::Medium);
}

QSize GlimmetButton::sizeHint() const {
    const QFontMetricsF metrics(labelFont());
    const QSizeF padding = buttonPadding(compact_);
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 2 * padding.width())),
            static_cast<int>(std::ceil(metrics.height() + 2 * padding.height()))};
}

QColor GlimmetButton::fillColor() const {
    const GlimmetTheme theme = glimmetTheme(*this);
    if (style_ == GlimmetButtonStyle::primary) {
        const QColor fill = destructive_ ? theme.danger() : theme.teal();
        return isDown() ? withOpacity(fill, buttonPressedFillOpacity) : fill;
    }
    return isDown() ? theme.tint() : theme.surfaceSubtle();
}

QColor GlimmetButton::labelColor() const {
    const GlimmetTheme theme = glimmetTheme(*this);
    if (style_ == GlimmetButtonStyle::primary) {
        return destructive_ ? QColor(Qt::white) : theme.primaryButtonForeground();
    }
    return destructive_ ? theme.danger() : theme.inkStrong();
}

bool GlimmetButton::hitButton(const QPoint& position) const {
    return capsulePath(QRectF(rect())).contains(position);
}

void GlimmetButton::paintEvent(QPaintEvent*) {
    const GlimmetTheme theme = glimmetTheme(*this);
    const QPainterPath shape = capsulePath(QRectF(rect()));
    paintWidgetLayer(*this, isEnabled() ? 1.0 : 0.45, [&](QPainter& painter) {
        painter.fillPath(shape, fillColor());
        if (style_ == GlimmetButtonStyle::quiet) {
            strokeInside(
                painter, shape,
                destructive_ ? withOpacity(theme.danger(), destructiveBorderOpacity) : theme.lineSoft(), 1);
        }
        painter.setFont(labelFont());
        painter.setPen(labelColor());
        painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
        if (hasFocus()) {
            paintFocusRing(painter, shape, theme.inkStrong());
        }
    });
}

}  // namespace glimmet
