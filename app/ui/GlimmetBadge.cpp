/*
 * Paints a short text on a capsule and sizes the widget from the same font and spacing constants
 * the painting uses, so the two must change together. Colours are looked up from the nearest
 * themed ancestor at each paint and not stored. A new text therefore needs a new layout, while a
 * change of the muted state needs only a repaint.
 */
#include "app/ui/GlimmetBadge.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetPainting.h"
#include "app/ui/GlimmetStatusDot.h"

namespace glimmet {
namespace {

constexpr double badgeHorizontalPadding = 9;
constexpr double badgeVerticalPadding = 3;
constexpr double badgeDotSize = 6;
constexpr double badgeSpacing = 5;

QFont badgeFont() {
    return glimmetSystemFont(11, QFont::DemiBold);
}

QSize badgeSize(const QString& text, bool showDot) {
    const QFontMetricsF metrics(badgeFont());
    const double leading = showDot ? badgeDotSize + badgeSpacing : 0;
    // Rounded up so a fractional text width is not cut off. With a dot and a text 40.2 wide this
    // is 11 + 40.2 + 18 = 69.2, giving 70.
    return {
        static_cast<int>(std::ceil(leading + metrics.horizontalAdvance(text) + 2 * badgeHorizontalPadding)),
        static_cast<int>(std::ceil(metrics.height() + 2 * badgeVerticalPadding))};
}

}  // namespace

GlimmetBadge::GlimmetBadge(QString text, bool muted, bool showDot, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), muted_(muted), showDot_(showDot) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text_);
}

void GlimmetBadge::setText(const QString& text) {
    text_ = text;
    setAccessibleName(text_);
    // The fixed size policy holds the widget to its hint, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void GlimmetBadge::setMuted(bool muted) {
    muted_ = muted;
    update();
}

QSize GlimmetBadge::sizeHint() const {
    return badgeSize(text_, showDot_);
}

void GlimmetBadge::paintEvent(QPaintEvent*) {
    const GlimmetTheme theme = glimmetTheme(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    painter.fillPath(capsulePath(bounds), muted_ ? theme.surfaceSubtle() : theme.tint());
    double x = badgeHorizontalPadding;
    if (showDot_) {
        // The dot is placed by its centre, at 9 + 3 = 12, and the text then starts at 9 + 6 + 5 =
        // 20.
        GlimmetStatusDot::paint(painter, QPointF(x + badgeDotSize / 2, bounds.center().y()), badgeDotSize,
                                muted_ ? theme.subtle() : theme.tealBright());
        x += badgeDotSize + badgeSpacing;
    }
    painter.setFont(badgeFont());
    painter.setPen(muted_ ? theme.muted() : theme.tealInk());
    painter.drawText(QRectF(x, 0, bounds.width() - x, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text_);
}

}  // namespace glimmet
