/*
 * Paints a small dot whose halo grows and shrinks while pulsing is on. Two mechanisms work
 * together: a scheduled call flips the direction every pulseInterval, and an animation moves
 * haloProgress_ towards the new end and repaints at each step. paintEvent only reads that
 * progress.
 */
#include "app/panels/BubbleHeaderStatusDot.h"

#include <QPainter>
#include <QVariantAnimation>

#include "app/panels/BubbleBodyStyle.h"

namespace glimmet {

BubbleHeaderStatusDot::BubbleHeaderStatusDot(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler) {
    setFixedSize(11, 11);
}

BubbleHeaderStatusDot::~BubbleHeaderStatusDot() = default;

void BubbleHeaderStatusDot::setPulsing(bool pulsing) {
    if (pulsing == pulsing_) {
        return;
    }
    pulsing_ = pulsing;
    // Every change restarts from the contracted state.
    pulseTask_.reset();
    // The old animation must go before haloProgress_ is zeroed, or a late step could write its
    // value back.
    haloAnimation_.reset();
    pulseExpanded_ = false;
    haloProgress_ = 0;
    if (pulsing) {
        pulse();
    }
    // Needed when stopping, since no animation is left to repaint and erase the halo.
    update();
}

// Each call schedules the next, so the cycle lasts until setPulsing drops pulseTask_. The first
// call expands.
void BubbleHeaderStatusDot::pulse() {
    pulseExpanded_ = !pulseExpanded_;
    haloAnimation_ = std::make_unique<QVariantAnimation>();
    // Starting from the current progress avoids a jump if the timer fires before the previous
    // animation has finished.
    haloAnimation_->setStartValue(haloProgress_);
    haloAnimation_->setEndValue(pulseExpanded_ ? 1.0 : 0.0);
    haloAnimation_->setDuration(
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(pulseInterval).count()));
    haloAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(haloAnimation_.get(), &QVariantAnimation::valueChanged, this,
                     [this](const QVariant& value) {
                         haloProgress_ = value.toDouble();
                         update();
                     });
    haloAnimation_->start();
    pulseTask_ = scheduler_.schedule(pulseInterval, [this] { pulse(); });
}

void BubbleHeaderStatusDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor teal = BubbleBodyStyle::highlightTeal();
    const QPointF centre(5.5, 5.5);
    if (pulsing_) {
        // Halfway, at 0.5, the halo is 8.75 wide with alpha 0.295; at 1 it is 11 wide and just
        // fills the widget.
        const double diameter = 6.5 + (11 - 6.5) * haloProgress_;
        QColor halo = teal;
        halo.setAlphaF(static_cast<float>(0.45 + (0.14 - 0.45) * haloProgress_));
        painter.setPen(Qt::NoPen);
        painter.setBrush(halo);
        painter.drawEllipse(centre, diameter / 2, diameter / 2);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(teal);
    painter.drawEllipse(centre, 3, 3);
}

}  // namespace glimmet
