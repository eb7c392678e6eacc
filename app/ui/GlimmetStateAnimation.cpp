/*
 * Eases a number toward a target and repaints the widget on each step, so a paint handler only has
 * to read value(). The widget is held by reference and must outlive this object.
 */
#include "app/ui/GlimmetStateAnimation.h"

#include <QWidget>

#include "app/ui/GlimmetAppearance.h"

namespace glimmet {

GlimmetStateAnimation::GlimmetStateAnimation(QWidget& widget, std::chrono::milliseconds duration,
                                             double initial)
    : widget_(widget), value_(initial), target_(initial) {
    animation_.setDuration(static_cast<int>(duration.count()));
    animation_.setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(&animation_, &QVariantAnimation::valueChanged, &widget_, [this](const QVariant& value) {
        value_ = value.toDouble();
        widget_.update();
    });
}

void GlimmetStateAnimation::moveTo(double target) {
    // Compares with the target, not the current value, so repeating a request midway does not
    // restart the easing.
    if (target != target_) {
        run(value_, target);
    }
}

void GlimmetStateAnimation::run(double from, double to) {
    target_ = to;
    // Stopped first, or a run in progress would overwrite the value set below.
    animation_.stop();
    if (glimmetReduceMotion(widget_) || !widget_.isVisible()) {
        value_ = to;
        widget_.update();
        return;
    }
    value_ = from;
    animation_.setStartValue(from);
    animation_.setEndValue(to);
    animation_.start();
}

}  // namespace glimmet
