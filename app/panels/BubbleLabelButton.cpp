/*
 * Draws a button entirely from its Look, using the same text advance, symbol size and spacing for
 * the size hints as for painting, so content laid out at the ideal width fits. Press signals drive
 * a progress from 0 to 1 that each repaint turns into scale and opacity. Changes to the look, the
 * opacity or the progress only schedule a repaint; nothing is drawn outside the paint event.
 */
#include "app/panels/BubbleLabelButton.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

#include "app/panels/BubbleButtonPressStyle.h"
#include "app/ui/GlimmetPainting.h"

namespace glimmet {

BubbleLabelButton::BubbleLabelButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button but a click does not focus it, so clicking leaves the focus where it
    // was.
    setFocusPolicy(Qt::TabFocus);
    QObject::connect(this, &QAbstractButton::pressed, this, [this] { animatePress(true); });
    QObject::connect(this, &QAbstractButton::released, this, [this] { animatePress(false); });
}

BubbleLabelButton::~BubbleLabelButton() = default;

void BubbleLabelButton::setDrawOpacity(double opacity) {
    if (opacity != drawOpacity_) {
        drawOpacity_ = opacity;
        update();
    }
}

void BubbleLabelButton::animatePress(bool pressed) {
    if (!pressStyle_) {
        return;
    }
    // Replacing the pointer destroys an animation still running, so two never write the progress
    // at once. The new one starts from the current progress: released at 0.4, it runs from 0.4
    // back to 0 without a jump.
    pressAnimation_ = std::make_unique<QVariantAnimation>();
    pressAnimation_->setStartValue(pressProgress_);
    pressAnimation_->setEndValue(pressed ? 1.0 : 0.0);
    pressAnimation_->setDuration(BubbleButtonPressStyle::durationMs);
    pressAnimation_->setEasingCurve(QEasingCurve::OutQuad);
    QObject::connect(pressAnimation_.get(), &QVariantAnimation::valueChanged, this,
                     [this](const QVariant& value) {
                         pressProgress_ = value.toDouble();
                         update();
                     });
    pressAnimation_->start();
}

void BubbleLabelButton::setLook(const Look& look) {
    if (look_ == look) {
        return;
    }
    // Compared before look_ is overwritten, since the old values are needed here.
    const bool resized = look_.symbol.empty() != look.symbol.empty() || look_.textFont != look.textFont ||
                         look_.horizontalPadding != look.horizontalPadding;
    look_ = look;
    if (resized) {
        updateGeometry();
    }
    update();
}

QSize BubbleLabelButton::sizeHint() const {
    const QFontMetricsF metrics(look_.textFont);
    double width = metrics.horizontalAdvance(text()) + 2 * look_.horizontalPadding;
    if (!look_.symbol.empty()) {
        width += look_.symbolSize + look_.spacing;
    }
    const double height = std::max(metrics.height(), look_.symbolSize) + 2 * look_.verticalPadding;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

QSize BubbleLabelButton::minimumSizeHint() const {
    const QSize ideal = sizeHint();
    // With the default padding of 11, 5 can go on each side, making the minimum 10 narrower than
    // the ideal. Padding of 6 or less leaves nothing to give.
    const double spare = std::max(0.0, look_.horizontalPadding - compactPadding);
    return {ideal.width() - static_cast<int>(std::floor(2 * spare)), ideal.height()};
}

void BubbleLabelButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawOpacity_ * BubbleButtonPressStyle::opacity(pressProgress_));
    if (pressProgress_ > 0) {
        const double scale = BubbleButtonPressStyle::scale(pressProgress_);
        const QPointF centre = QRectF(rect()).center();
        // Moving the origin to the centre and back makes the button shrink in place rather than
        // towards its top left corner.
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
    }
    const QRectF bounds = QRectF(rect());
    // Capped at half the height: a radius of 99 on a button 24 high becomes 12.
    const double radius = std::min(look_.radius, bounds.height() / 2);
    painter.fillPath(roundedPath(bounds, radius), look_.background);
    if (look_.borderWidth > 0) {
        strokeInside(painter, roundedPath(bounds, radius), look_.border, look_.borderWidth);
    }

    const QFontMetricsF metrics(look_.textFont);
    const double textWidth = metrics.horizontalAdvance(text());
    const double contentWidth = textWidth + (look_.symbol.empty() ? 0 : look_.symbolSize + look_.spacing);
    // Symbol and text are centred as one group, so a button squeezed below its ideal width loses
    // side padding equally.
    double x = bounds.center().x() - contentWidth / 2;
    if (!look_.symbol.empty()) {
        const QPixmap symbol = SymbolIcons::pixmap(look_.symbol, look_.symbolWeight, look_.symbolSize,
                                                   look_.foreground, devicePixelRatioF());
        painter.drawPixmap(QPointF(x, bounds.center().y() - look_.symbolSize / 2), symbol);
        x += look_.symbolSize + look_.spacing;
    }
    painter.setFont(look_.textFont);
    painter.setPen(look_.foreground);
    // The extra 1 leaves room for rounding at the text's right edge.
    painter.drawText(QRectF(x, bounds.top(), textWidth + 1, bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
    // Painted last so that the fill cannot cover it.
    if (hasFocus()) {
        paintFocusRing(painter, roundedPath(bounds, radius), look_.foreground);
    }
}

}  // namespace glimmet
