#pragma once

#include <QVariantAnimation>
#include <chrono>

class QWidget;

namespace glimmet {

// A control's progress between two states (0 to 1), eased in and out over a fixed duration, or
// set at once when the widget's appearance asks for reduced motion. Repaints the widget.
class GlimmetStateAnimation {
  public:
    GlimmetStateAnimation(QWidget& widget, std::chrono::milliseconds duration, double initial);

    double value() const { return value_; }
    double target() const { return target_; }
    bool isRunning() const { return animation_.state() == QAbstractAnimation::Running; }

    // Moves toward `target`; jumps when reduce motion is on or the widget is not shown.
    void moveTo(double target);
    // Starts over from `from` toward `to`, with the same rule for reduced motion.
    void run(double from, double to);

  private:
    QWidget& widget_;
    QVariantAnimation animation_;
    double value_;
    double target_;
};

}  // namespace glimmet
