#pragma once

#include <QColor>
#include <QWidget>
#include <memory>

#include "app/platform/Scheduler.h"

class QVariantAnimation;

namespace glimmet {

// The header's status dot: a teal core with a halo that breathes while the result loads, one
// change every 0.65 s. The pulse stops (and its timer goes) as soon as loading ends.
class BubbleHeaderStatusDot final : public QWidget {
  public:
    static constexpr Scheduler::Duration pulseInterval = std::chrono::milliseconds(650);

    BubbleHeaderStatusDot(Scheduler& scheduler, QWidget* parent = nullptr);
    ~BubbleHeaderStatusDot() override;

    void setPulsing(bool pulsing);
    bool isPulsing() const { return pulsing_; }
    bool pulseExpanded() const { return pulseExpanded_; }

    QSize sizeHint() const override { return {11, 11}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void pulse();

    Scheduler& scheduler_;
    bool pulsing_ = false;
    bool pulseExpanded_ = false;
    double haloProgress_ = 0;  // 0 contracted, 1 expanded
    std::unique_ptr<ScheduledCall> pulseTask_;
    std::unique_ptr<QVariantAnimation> haloAnimation_;
};

}  // namespace glimmet
