/*
 * Measures and paints a capsule button holding a title, an icon or both. The size hint and the
 * painting share the font, the icon extent and the spacing, which keeps the content inside the
 * padding. Colours come from the theme, the style, the destructive flag and the pressed state at
 * each paint, so a state change needs only a repaint. The clickable area is the same capsule that
 * is drawn.
 */
#include "app/ui/GlimmetButton.h"

#include <QFontMetricsF>
#include <QIcon>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetPainting.h"

namespace glimmet {
namespace {

constexpr double buttonPressedFillOpacity = 0.84;
constexpr double destructiveBorderOpacity = 0.32;

// The width is the padding at each side and the height the padding above and below, so callers
// double both.
QSizeF buttonPadding(bool compact) {
    return compact ? QSizeF(12, 5) : QSizeF(16, 7);
}

constexpr double buttonIconSpacing = 5;

// A symbol icon holds one pixmap per device-pixel ratio; the smallest is its size in points.
QSizeF buttonIconExtent(const QIcon& icon) {
    if (icon.isNull()) {
        return {};
    }
    const QList<QSize> sizes = icon.availableSizes();
    // An icon that lists no sizes counts as no icon, and only the title is then measured and
    // drawn.
    if (sizes.isEmpty()) {
        return {};
    }
    QSize smallest = sizes.front();
    for (const QSize& size : sizes) {
        if (size.width() < smallest.width()) {
            smallest = size;
        }
    }
    return QSizeF(smallest);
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

// The primary style has the heavier weight, which changes the title's width, so measuring and
// painting must both take the font from here.
QFont GlimmetButton::labelFont() const {
    return glimmetSystemFont(compact_ ? 11.5 : 12.5,
                             style_ == GlimmetButtonStyle::primary ? QFont::DemiBold : QFont::Medium);
}

QSize GlimmetButton::sizeHint() const {
    const QFontMetricsF metrics(labelFont());
    const QSizeF padding = buttonPadding(compact_);
    const double height = metrics.height() + 2 * padding.height();
    const QSizeF icon = buttonIconExtent(this->icon());
    // The icon's own width takes over only when it is large. At a height of 24 the capsule is 24 *
    // 1.25 = 30 wide; a 16 wide icon with padding 5 needs just 26.
    if (text().isEmpty() && !icon.isEmpty()) {
        // An icon alone sits on a capsule a little wider than high.
        return {static_cast<int>(std::ceil(std::max(height * 1.25, icon.width() + 2 * padding.height()))),
                static_cast<int>(std::ceil(height))};
    }
    // For a compact button with a 16 wide icon and a 40 wide title the width is 16 + 5 + 40 + 24 =
    // 85.
    const double iconWidth = icon.isEmpty() ? 0 : icon.width() + buttonIconSpacing;
    return {static_cast<int>(std::ceil(iconWidth + metrics.horizontalAdvance(text()) + 2 * padding.width())),
            static_cast<int>(std::ceil(height))};
}

// A pressed primary button keeps its colour at reduced opacity, while a pressed quiet one switches
// to the tint. The destructive flag does not alter the quiet fill; there it shows in the label and
// the border.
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

// The corners of the rectangle outside the capsule do not react to a click.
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
        const QSizeF icon = buttonIconExtent(this->icon());
        if (icon.isEmpty()) {
            painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
        } else {
            // The icon leads the title; the two are centred together.
            const double textWidth =
                text().isEmpty() ? 0 : QFontMetricsF(labelFont()).horizontalAdvance(text());
            const double gap = text().isEmpty() ? 0 : buttonIconSpacing;
            // Centres icon, gap and title as one block. At a width of 85 with a 16 wide icon and a
            // 40 wide title this gives (85 - 16 - 5 - 40) / 2 = 12, and the title starts at 33.
            const double left = (width() - icon.width() - gap - textWidth) / 2;
            // The pixmap is requested for the screen's pixel ratio, so its size counts device
            // pixels. The source rectangle below therefore uses the pixmap's own size and the
            // target the icon's size in points.
            const QPixmap pixmap = this->icon().pixmap(icon.toSize(), devicePixelRatioF());
            painter.drawPixmap(QRectF(QPointF(left, (height() - icon.height()) / 2), icon), pixmap,
                               QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
            // The extra unit of width leaves slack for a title whose drawn extent rounds above its
            // measured advance.
            painter.drawText(QRectF(left + icon.width() + gap, 0, textWidth + 1, height()),
                             Qt::AlignLeft | Qt::AlignVCenter, text());
        }
        // Drawn last so the fill and the label cannot cover the ring.
        if (hasFocus()) {
            paintFocusRing(painter, shape, theme.inkStrong());
        }
    });
}

}  // namespace glimmet
